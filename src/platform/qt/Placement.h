#pragma once
// Controls are laid out at fixed pixel places under their control names.

#include <QPushButton>
#include <QString>
#include <QWidget>

namespace velkora {

template <class Widget>
Widget* place(Widget* widget, const char* name, int left, int top, int width, int height)
{
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// The interface font of every window: the designed places assume captions of 12 pixels.
constexpr int InterfaceFontPixels = 12;

inline void setInterfaceFont(QWidget& window)
{
    QFont designed = window.font();
    designed.setPixelSize(InterfaceFontPixels);
    window.setFont(designed);
}

// A dialog of fixed size in the designed 12-pixel font, under its control name.
inline void designDialog(QWidget& dialog, const char* name, const char* caption, int width, int height)
{
    dialog.setObjectName(QString::fromUtf8(name));
    dialog.setWindowTitle(QString::fromUtf8(caption));
    setInterfaceFont(dialog);
    dialog.setFixedSize(width, height);
}

// A push button that Enter in a text box never presses.
inline QPushButton* button(QWidget* parent, const char* name, const char* text, int left, int top, int width,
                           int height)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setAutoDefault(false);
    return place(b, name, left, top, width, height);
}

} // namespace velkora
