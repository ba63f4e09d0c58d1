/*
 * Makes a box refuse input methods. The attribute is switched off, Latin-only hints are added, and
 * a filter owned by the box answers every input-method query itself: Qt::ImEnabled is reported
 * false, and every other queried property is passed through from the box.
 */
#include "platform/qt/PlainKeys.h"

#include <QInputMethodQueryEvent>
#include <QWidget>

namespace velkora {
namespace {

// Answers the input method's queries of one box as the box would, except that it accepts none.
class PlainKeysFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::InputMethodQuery)
            return false;
        const auto* box = static_cast<const QWidget*>(watched);
        auto* query = static_cast<QInputMethodQueryEvent*>(event);
        const auto queries = static_cast<unsigned>(query->queries().toInt());
        // queries() is a bit mask of Qt::InputMethodQuery flags, and each set bit among the low 32
        // is answered separately; a mask of ImEnabled|ImCursorRectangle gives two setValue calls.
        for (unsigned bit = 0; bit < 32; ++bit) {
            if ((queries & (1u << bit)) == 0)
                continue;
            const auto asked = static_cast<Qt::InputMethodQuery>(1u << bit);
            query->setValue(asked, asked == Qt::ImEnabled ? QVariant(false) : box->inputMethodQuery(asked));
        }
        query->accept();
        // Returning true stops the event here, so the box's own handler never answers ImEnabled
        // with true.
        return true;
    }
};

} // namespace

void takePlainKeys(QWidget* box)
{
    box->setAttribute(Qt::WA_InputMethodEnabled, false);
    box->setInputMethodHints(box->inputMethodHints() | Qt::ImhLatinOnly | Qt::ImhPreferLatin | Qt::ImhNoPredictiveText);
    // The filter is parented to the box and is deleted with it.
    box->installEventFilter(new PlainKeysFilter(box));
}

} // namespace velkora
