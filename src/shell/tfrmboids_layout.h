#pragma once

// Placing the window's components, shared by the files of TfrmBoids.

#include <QLabel>
#include <QString>
#include <QWidget>
#include <string_view>

namespace boids::layout {

/// Names `widget` and puts it at left, top within its parent, width x height pixels.
template <typename Widget>
Widget* Place(Widget* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

inline QLabel* CreateLabel(QWidget* parent, const char* name, const QString& caption, int left,
                           int top, int width, int height) {
    return Place(new QLabel(caption, parent), name, left, top, width, height);
}

inline QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace boids::layout
