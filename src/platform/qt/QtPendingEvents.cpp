#include "platform/qt/QtPendingEvents.h"

#include <QCoreApplication>

namespace velkora {

void QtPendingEvents::processPendingEvents()
{
    QCoreApplication::processEvents();
}

} // namespace velkora
