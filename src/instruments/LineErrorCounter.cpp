#include "LineErrorCounter.h"

#if defined(Q_OS_LINUX)
#include <linux/serial.h>
#include <sys/ioctl.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace {
class NativeLineErrorCounter : public LineErrorCounter {
public:
    bool Read(qintptr handle, quint64 &errors) override {
#if defined(Q_OS_LINUX)
        serial_icounter_struct counts{};
        if (ioctl(int(handle), TIOCGICOUNT, &counts) != 0)
            return false;
        errors = quint64(counts.frame) + quint64(counts.parity) + quint64(counts.overrun) +
                 quint64(counts.buf_overrun) + quint64(counts.brk);
        return true;
#elif defined(Q_OS_WIN)
        // The comm-error call reports (and clears) the errors since it was last made; they are
        // added up here so that the caller sees a count like the other platforms give.
        DWORD flags = 0;
        COMSTAT status{};
        if (!ClearCommError(reinterpret_cast<HANDLE>(handle), &flags, &status))
            return false;
        for (DWORD flag : {DWORD(CE_FRAME), DWORD(CE_RXPARITY), DWORD(CE_OVERRUN), DWORD(CE_RXOVER), DWORD(CE_BREAK)})
            if (flags & flag)
                ++m_total;
        errors = m_total;
        return true;
#else
        Q_UNUSED(handle);
        Q_UNUSED(errors);
        return false;
#endif
    }

private:
    quint64 m_total = 0;
};
} // namespace

std::unique_ptr<LineErrorCounter> LineErrorCounter::Native() { return std::make_unique<NativeLineErrorCounter>(); }
