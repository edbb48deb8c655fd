/*
 * Converts twips to pixels at the primary screen's logical resolution and places widgets by twips
 * rectangles. It also moves whole windows to the screen's bottom-right corner or centre, keeping
 * 375 twips clear of the bottom.
 */
#include "dialogs/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace trv {

namespace {
double LogicalDpi()
{
    // Without a QGuiApplication (a console-only QCoreApplication) or a primary screen, 96 dpi is
    // assumed.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        if (QScreen *s = app->primaryScreen())
            return s->logicalDotsPerInch();
    return 96.0;
}
} // namespace

int TwipsPerPixel()
{
    // At 96 dpi 1440/96 gives 15; at 120 dpi it gives 12.
    return static_cast<int>(std::lround(1440.0 / LogicalDpi()));
}

int Px(int twips)
{
    // Each call rounds on its own; for example, Px(375) at 96 dpi is 25 pixels.
    return static_cast<int>(std::lround(twips * LogicalDpi() / 1440.0));
}

int Twips(int pixels)
{
    return static_cast<int>(std::lround(pixels * 1440.0 / LogicalDpi()));
}

QRect TwipRect(int left, int top, int width, int height)
{
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

QSize TwipSize(int width, int height)
{
    return QSize(Px(width), Px(height));
}

void PlaceTwips(QWidget *w, int left, int top, int width, int height)
{
    w->setGeometry(TwipRect(left, top, width, height));
}

namespace {

QRect ScreenRect()
{
    if (QScreen *s = QGuiApplication::primaryScreen())
        return s->geometry();
    return QRect(0, 0, 1024, 768);
}

} // namespace

void CornerForm(QWidget *window)
{
    try {
        const QRect screen = ScreenRect();
        const QSize size = window->frameGeometry().size();
        // The frame size includes the title bar and border, so the whole window lands inside the
        // screen corner.
        window->move(screen.width() - size.width(), screen.height() - size.height() - Px(375));
    } catch (...) {
    }
}

void CenterForm(QWidget *window)
{
    try {
        const QRect screen = ScreenRect();
        const QSize size = window->frameGeometry().size();
        // Example: a 1920x1080 screen and a 400x300 frame at 96 dpi give x = (1920−400)/2 = 760
        // and y = (1080−300−25)/2 = 377.
        window->move((screen.width() - size.width()) / 2, (screen.height() - size.height() - Px(375)) / 2);
    } catch (...) {
    }
}

} // namespace trv
