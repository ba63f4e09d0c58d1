#include "platform/qt/UpperCase.h"

#include <QLineEdit>

namespace velkora {

QValidator::State UpperLatinValidator::validate(QString& input, int&) const
{
    for (QChar& c : input) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return Acceptable;
}

void makeUpperCase(QLineEdit* box)
{
    // QLineEdit runs its validator after every change of its text, whatever brought it in.
    box->setValidator(new UpperLatinValidator(box));
}

} // namespace velkora
