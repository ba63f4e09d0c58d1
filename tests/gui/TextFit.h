#pragma once
// Whether every designed control of a window shows its whole text at its designed size, with the
// program's font and skin: the windows were drawn for a 12-pixel interface font, and a text that
// runs past its control is cut off on screen.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>

#include <gtest/gtest.h>

#include <string_view>

#include "resources/CarriedFiles.h"

namespace velkora::testing {

// The program's skin on the whole application while it lives.
class SkinApplied {
public:
    SkinApplied()
    {
        const std::string_view skin = carriedSkin();
        qApp->setStyleSheet(QString::fromUtf8(skin.data(), static_cast<qsizetype>(skin.size())));
    }
    ~SkinApplied() { qApp->setStyleSheet(QString()); }
    SkinApplied(const SkinApplied&) = delete;
    SkinApplied& operator=(const SkinApplied&) = delete;
};

// The room a control gives its text, and the width the text needs; no value for a control
// without a text of its own.
struct TextRoom {
    QString text;
    int needed = 0;
    int room = 0;
};

inline int advance(const QWidget& widget, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, widget.fontMetrics().horizontalAdvance(line));
    return widest;
}

inline std::vector<TextRoom> textRooms(QWidget& widget)
{
    std::vector<TextRoom> rooms;
    QStyle* style = widget.style();
    const bool check = qobject_cast<QCheckBox*>(&widget) != nullptr;
    if (check || qobject_cast<QRadioButton*>(&widget) != nullptr) {
        auto* choice = static_cast<QAbstractButton*>(&widget);
        QStyleOptionButton option;
        option.initFrom(choice);
        option.text = choice->text();
        const QRect contents = style->subElementRect(
            check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, choice);
        rooms.push_back({choice->text(), advance(widget, choice->text()), contents.width()});
    } else if (auto* button = qobject_cast<QPushButton*>(&widget)) {
        // Inside the frame of one pixel and a pixel of air on either side.
        const QString text = QString(button->text()).remove(QLatin1Char('&'));
        rooms.push_back({text, advance(widget, text), button->width() - 4});
    } else if (auto* combo = qobject_cast<QComboBox*>(&widget)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        const QRect field = style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        for (int i = 0; i < combo->count(); ++i)
            rooms.push_back({combo->itemText(i), advance(widget, combo->itemText(i)), field.width()});
        if (combo->isEditable())
            rooms.push_back({combo->currentText(), advance(widget, combo->currentText()), field.width() - 4});
    } else if (auto* group = qobject_cast<QGroupBox*>(&widget)) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        rooms.push_back({group->title(), label.left() + advance(widget, group->title()), group->width()});
    } else if (auto* label = qobject_cast<QLabel*>(&widget)) {
        if (label->pixmap().isNull() && !label->text().isEmpty())
            rooms.push_back({label->text(), advance(widget, label->text()), label->contentsRect().width()});
    }
    return rooms;
}

// Every named control below `window` (the hidden ones too: they are shown in their turn).
inline void expectEveryTextFits(QWidget& window)
{
    window.ensurePolished();
    int checked = 0;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        widget->ensurePolished();
        for (const TextRoom& room : textRooms(*widget)) {
            ++checked;
            EXPECT_LE(room.needed, room.room) << widget->objectName().toStdString() << " cuts \""
                                              << room.text.toStdString() << "\"";
        }
    }
    EXPECT_GT(checked, 0);
}

} // namespace velkora::testing
