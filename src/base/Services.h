// The application's own services: the message service and the clock. Set once at start (or by a
// test), read everywhere.
#pragma once

#include <QString>
#include <exception>

class Clock;
class MessageService;

namespace Services {
MessageService &messages();
const Clock &clock();
void setMessages(MessageService *service);
void setClock(const Clock *clock);

// The one handler for unexpected errors: the error's text, shown through the message service.
// Every boundary that must not let an exception pass (slots, callbacks, event handlers) ends here.
void handleError(const std::exception &error);
} // namespace Services
