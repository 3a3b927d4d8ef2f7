#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <algorithm>

namespace boids {

/// Where the top left corner of a window's frame of `size` goes next to the frame `main`
/// of another window, on a screen whose free room is `room`, `gap` pixels apart: to the
/// right of `main` where the room allows, otherwise to its left, otherwise below it, and
/// where none of these fits, against the room's right edge (over `main`). The window never
/// reaches past the room; one larger than the room starts at the room's left or top edge.
[[nodiscard]] inline QPoint PlaceBeside(const QRect& main, const QSize& size, const QRect& room,
                                        int gap) {
    const auto within = [](int at, int length, int low, int high) {
        return std::max(low, std::min(at, high + 1 - length));
    };
    const int top = within(main.top(), size.height(), room.top(), room.bottom());
    const int right = main.right() + 1 + gap;
    if (right + size.width() <= room.right() + 1) {
        return {right, top};
    }
    const int left = main.left() - gap - size.width();
    if (left >= room.left()) {
        return {left, top};
    }
    const int below = main.bottom() + 1 + gap;
    if (below + size.height() <= room.bottom() + 1) {
        return {within(main.left(), size.width(), room.left(), room.right()), below};
    }
    return {within(room.right() + 1 - size.width(), size.width(), room.left(), room.right()), top};
}

}  // namespace boids
