// The application's own services: the message service and the clock. Set once at start (or by a
// test), read everywhere.
#pragma once

class Clock;
class MessageService;

namespace Services {
MessageService &messages();
const Clock &clock();
void setMessages(MessageService *service);
void setClock(const Clock *clock);
} // namespace Services
