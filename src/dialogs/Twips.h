#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace trv {

// Window and page sizes are given in twips (1440 per inch). On screen they
// convert at the screen's logical resolution (15 twips per pixel at 96 dpi).
int TwipsPerPixel();
int Px(int twips);
int Twips(int pixels);
QRect TwipRect(int left, int top, int width, int height);
QSize TwipSize(int width, int height);
// Places a child widget at a twips rectangle inside its parent.
void PlaceTwips(QWidget *w, int left, int top, int width, int height);

// Moves a window to the bottom-right corner of the screen, 375 twips above
// the bottom edge; CenterForm centres it the same way.
void CornerForm(QWidget *window);
void CenterForm(QWidget *window);

} // namespace trv
