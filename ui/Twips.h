#pragma once

#include <QRect>
#include <QtGlobal>

namespace brenvik::ui {

// The window's places and sizes are given in twips, 1440 to the logical inch.
inline int twipsToPixels(int twips, int logicalDpi) {
    return qRound(twips * logicalDpi / 1440.0);
}

inline QRect twipsRect(int left, int top, int width, int height, int dpiX, int dpiY) {
    return {twipsToPixels(left, dpiX), twipsToPixels(top, dpiY), twipsToPixels(width, dpiX),
            twipsToPixels(height, dpiY)};
}

} // namespace brenvik::ui
