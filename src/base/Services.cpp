#include "Services.h"

#include "Clock.h"
#include "MessageService.h"
#include "VolumetraError.h"

#include <stdexcept>

namespace {
MessageService *g_messages = nullptr;
const Clock *g_clock = nullptr;
SystemClock g_systemClock;
} // namespace

namespace Services {
MessageService &messages() {
    if (!g_messages)
        throw std::logic_error("no message service installed");
    return *g_messages;
}

const Clock &clock() { return g_clock ? *g_clock : g_systemClock; }

void setMessages(MessageService *service) { g_messages = service; }
void setClock(const Clock *clock) { g_clock = clock; }

void handleError(const std::exception &error) { messages().ShowError(ErrorText(error)); }
} // namespace Services
