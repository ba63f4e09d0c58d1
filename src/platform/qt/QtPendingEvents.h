#pragma once
// The waiting events of the GUI thread, handled while an HTTP body downloads.

#include "online/HttpTransport.h"

namespace velkora {

class QtPendingEvents final : public PendingEvents {
public:
    void processPendingEvents() override;
};

} // namespace velkora
