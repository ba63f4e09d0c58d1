#include "platform/qt/QtInputBox.h"

#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>

#include <algorithm>

#include "platform/qt/Placement.h"
#include "platform/qt/QtServices.h"
#include "platform/qt/QtText.h"

namespace velkora {

std::optional<std::string> QtInputBox::askText(const std::string& caption, const std::string& prompt, bool masked)
{
    QInputDialog box;
    box.setObjectName(QStringLiteral("InputBox"));
    box.setWindowModality(Qt::ApplicationModal);
    box.setInputMode(QInputDialog::TextInput);
    box.setWindowTitle(toQt(caption));
    box.setLabelText(toQtLines(prompt));
    box.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    box.setTextValue(QString());
    setInterfaceFont(box);
    // A window manager cuts a caption wider than its window ("Velkor… -8943"): the prompt is as
    // wide as its caption needs in a bold title font beside the title bar's buttons.
    // The dialog's layout sets its size from its parts, so the width goes to the entry. Asking
    // for the size hint builds the layout and the entry before the dialog is shown.
    const int width = std::max(MinimumWidth, captionWidth(box.windowTitle()));
    (void)box.sizeHint();
    auto* entry = box.findChild<QLineEdit*>();
    if (entry != nullptr && box.layout() != nullptr) {
        const QMargins margins = box.layout()->contentsMargins();
        entry->setMinimumWidth(width - margins.left() - margins.right());
    }
    if (box.exec() != QDialog::Accepted)
        return std::nullopt;
    return fromQt(box.textValue());
}

} // namespace velkora
