#pragma once

#include <QPixmap>

namespace trv {

// A plain arrow drawn in code for picture buttons and images (the program
// ships no picture files): a filled head and shaft pointing left or right.
QPixmap ArrowPicture(Qt::ArrowType direction, const QSize &size, const QColor &fill, const QColor &outline);

} // namespace trv
