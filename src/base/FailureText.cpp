#include "FailureText.h"

namespace FailureText {

namespace {
struct Known {
    std::initializer_list<const char *> raw; // any of these, ignoring case
    const char *sentence;
};

const Known kKnown[] = {
    {{"database is locked", "lock timeout", "could not obtain lock", "deadlock detected"},
     "Another workstation is saving to the database just now, so this action was not saved. Wait a moment and try "
     "again."},
    {{"database or disk is full", "no space left on device", "could not extend file", "disk full"},
     "The disk that holds the database is full, so this action was not saved. Free some space on it (or ask your "
     "administrator to) and try again."},
    {{"readonly database", "read-only", "permission denied"},
     "The database cannot be written from this workstation, so this action was not saved. Ask your administrator "
     "for write access to the data directory (or the database server), then try again."},
    {{"server closed the connection", "connection to server", "no connection to the server", "terminating connection",
      "could not connect to server"},
     "The connection to the database server was lost, so this action was not saved. Check the network; Volumetra "
     "connects again by itself. Then try again."},
    {{"foreign key constraint failed", "violates foreign key constraint"},
     "This record is still used by other records, so it was not deleted or changed. Change or delete those records "
     "first."},
    {{"tcomport : cannot open"},
     "The balance's serial port could not be opened, so weighings cannot come from the balance. Check that the "
     "balance is switched on and its cable plugged in, that no other program uses the port, and that the port set up "
     "for the balance is right; then start the check again."},
    {{"is not a valid floating point value", "is not a valid integer value"},
     "A value is not a number Volumetra can read, so it was not taken. Enter it with digits and a comma or period "
     "as the decimal mark (for example 99.71) and try again."},
};
} // namespace

QString Sentence(const QString &raw) {
    for (const Known &known : kKnown)
        for (const char *text : known.raw)
            if (raw.contains(QLatin1String(text), Qt::CaseInsensitive))
                return QString::fromUtf8(known.sentence);
    return QStringLiteral("Volumetra stopped this action because of an unexpected error; what was saved before it "
                          "stays saved. Try again; if it happens again, tell your administrator what you did and the "
                          "details below.");
}

QString Explain(const QString &raw) { return Sentence(raw) + QStringLiteral("\n\nDetails: ") + raw; }

} // namespace FailureText
