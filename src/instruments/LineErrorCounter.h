// The serial driver's counts of line errors (framing, parity, overrun, break) for an open port.
// Qt's serial port does not report them, yet they are what tells a wrong baud rate or parity; the
// driver keeps them per port (Linux serial drivers count them, Windows reports them through its
// comm-error call). This is the one place that knows how each platform gives them.
#pragma once

#include <QtGlobal>
#include <memory>

class LineErrorCounter {
public:
    virtual ~LineErrorCounter() = default;
    // The number of line errors since the driver started counting, for the port's native handle;
    // false when the driver cannot tell (pseudo-terminals, some USB adapters).
    virtual bool Read(qintptr handle, quint64 &errors) = 0;

    // The platform's counter.
    static std::unique_ptr<LineErrorCounter> Native();
};
