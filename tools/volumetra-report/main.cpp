// volumetra-report: the program's printouts and list exports without a window, for quality staff
// who hand an auditor a year of certificates and for scheduled jobs. It uses the report code of the
// windows and opens the database read-only.
//
//   volumetra-report [--data-dir DIR] check ID|PIPETTE_ID/NUMBER --summary|--full [--lang en|de] -o FILE.pdf
//   volumetra-report [--data-dir DIR] check PIPETTE_ID --number N --summary|--full [--lang en|de] -o FILE.pdf
//   volumetra-report [--data-dir DIR] history PIPETTE_ID --volume V [--lang en|de] -o FILE.pdf
//   volumetra-report [--data-dir DIR] due --department ID|NAME [--days D] [--lang en|de] -o FILE.pdf|FILE.xlsx
//   volumetra-report [--data-dir DIR] pipettes --department ID|NAME [--all] -o FILE.xlsx
// Exit codes: 0 written, 1 a refusal (an unknown id or name, a path, the database), 2 a wrong
// command line.
#include "ConsoleMessageService.h"
#include "app/Startup.h"
#include "base/ConfigFile.h"
#include "base/Globals.h"
#include "base/Services.h"
#include "base/VolumetraError.h"
#include "db/Database.h"
#include "db/DatabaseSettings.h"
#include "db/Sql.h"
#include "db/dpDataModule.h"
#include "main/PipetteOverview.h"
#include "main/PipetteOverviewModel.h"
#include "reports/DueListReport.h"
#include "reports/HistoryCharts.h"
#include "reports/PipetteCheckReport.h"
#include "reports/PipetteHistory.h"
#include "reports/PipetteHistoryReport.h"
#include "reports/ReportBands.h"
#include "reports/SpreadsheetExport.h"

#include <QApplication>
#include <QChart>
#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {
// Printed to standard output for --help, and to standard error when no argument is given or the
// command is unknown.
const char *const kUsage =
    "usage: volumetra-report [--data-dir DIR] COMMAND ...\n"
    "  check ID --summary|--full [--lang en|de] -o FILE.pdf\n"
    "  check PIPETTE_ID/NUMBER --summary|--full [--lang en|de] -o FILE.pdf\n"
    "  check PIPETTE_ID --number NUMBER --summary|--full [--lang en|de] -o FILE.pdf\n"
    "      the check report of a check: its database id, or the pipette and the check\n"
    "      number the windows show\n"
    "  history PIPETTE_ID --volume V [--lang en|de] -o FILE.pdf\n"
    "      the pipette's history charts at test volume V\n"
    "  due --department ID|NAME [--days D] [--lang en|de] -o FILE.pdf|FILE.xlsx\n"
    "      the pipettes due within D days (default: the reminder limit) or overdue\n"
    "  pipettes --department ID|NAME [--all] -o FILE.xlsx\n"
    "      the main window's pipette list (--all: with the inactive pipettes)\n"
    "The report language is the preferences' unless --lang says otherwise. The database is only read.\n"
    "Exit codes: 0 written, 1 refused with a one-line reason, 2 a wrong command line.\n";

// A refusal with its one-line reason; the tool ends with exit code 1.
struct Failure {
    // Failure and UsageError are plain structs, not std::exception, so main catches each in its
    // own handler ahead of the general one.
    QString reason;
};

// A command line the tool cannot follow; it ends with exit code 2.
struct UsageError {
    QString reason;
};

// The command line: the command, its positional argument and its options.
class Arguments {
public:
    // Any argument starting with "--", or exactly "-o", is an option. Those in withValue take the
    // next argument; all others become flags whatever their name, so a misspelled option is caught
    // later by allow. Every other argument is positional, the first being the command. For
    // example, "check 12 --full -o a.pdf" gives positionals check and 12, the flag --full and -o
    // set to a.pdf.
    explicit Arguments(QStringList args) {
        for (int i = 0; i < args.size(); ++i) {
            const QString &a = args[i];
            if (a.startsWith(QLatin1String("--")) || a == QLatin1String("-o")) {
                static const QStringList withValue = {"--data-dir", "--lang", "--volume", "--department",
                                                      "--days",     "--number", "-o"};
                if (withValue.contains(a)) {
                    // A value option given as the last argument is refused; otherwise the next
                    // argument is taken even when it starts with "--".
                    if (i + 1 >= args.size())
                        throw UsageError{a + QStringLiteral(" needs a value.")};
                    // An option given twice keeps its last value, because QMap::insert replaces
                    // the earlier one.
                    m_options.insert(a, args[++i]);
                } else {
                    m_flags << a;
                }
            } else {
                m_positional << a;
            }
        }
    }
    // Empty when there are no positional arguments, which no command in main matches.
    QString command() const { return m_positional.value(0); }
    QStringList positional() const { return m_positional.mid(1); }
    bool has(const char *option) const { return m_options.contains(QLatin1String(option)); }
    QString value(const char *option) const { return m_options.value(QLatin1String(option)); }
    bool flag(const char *name) const { return m_flags.contains(QLatin1String(name)); }
    // Every option and flag is one the command knows.
    void allow(const QStringList &known) const {
        // --data-dir is accepted for every command because main and DatabaseTarget read it before
        // any command does.
        for (const QString &o : m_options.keys() + m_flags)
            if (!known.contains(o) && o != QLatin1String("--data-dir"))
                throw UsageError{QStringLiteral("'%1' is not an option of '%2'.").arg(o, command())};
    }

private:
    QStringList m_positional, m_flags;
    QMap<QString, QString> m_options;
};

// Accepts only non-negative whole numbers in int range: "-1", "1.5" and "" all throw. Used for
// ids, check numbers and day counts alike.
int Id(const QString &text, const char *what) {
    bool ok = false;
    const int id = text.toInt(&ok);
    if (!ok || id < 0)
        throw UsageError{QStringLiteral("'%1' is not a valid %2.").arg(text, QLatin1String(what))};
    return id;
}

// The one positional argument of a command.
QString Positional(const Arguments &args, const char *what) {
    // No argument after the command and two arguments after it are both refused.
    if (args.positional().size() != 1)
        throw UsageError{QStringLiteral("'%1' needs exactly one %2.").arg(args.command(), QLatin1String(what))};
    return args.positional().first();
}

int PositionalId(const Arguments &args, const char *what) { return Id(Positional(args, what), what); }

// The path is made absolute against the working directory, and the suffix is compared in lower
// case, so "A.PDF" passes. A wrong suffix is a usage error (exit 2), while a missing folder is a
// refusal (exit 1). Example message: "must end in .pdf or .xlsx".
QString Output(const Arguments &args, const QStringList &suffixes) {
    if (!args.has("-o"))
        throw UsageError{QStringLiteral("The output file is missing (-o FILE).")};
    const QString file = QFileInfo(args.value("-o")).absoluteFilePath();
    if (!suffixes.contains(QFileInfo(file).suffix().toLower()))
        throw UsageError{
            QStringLiteral("The output file must end in .%1: %2").arg(suffixes.join(QStringLiteral(" or .")), file)};
    if (!QFileInfo(QFileInfo(file).absolutePath()).isDir())
        throw Failure{QStringLiteral("The folder of the output file does not exist: %1").arg(file)};
    return file;
}

// The report language --lang asks for, if any.
std::optional<int> LanguageOption(const Arguments &args) {
    // Case is ignored: "EN" maps to 0 and "de" to 2, values given to reportLanguage in place of
    // the preferences' value.
    if (!args.has("--lang"))
        return std::nullopt;
    const QString lang = args.value("--lang").toLower();
    if (lang == QLatin1String("en"))
        return 0;
    if (lang == QLatin1String("de"))
        return 2;
    throw UsageError{QStringLiteral("The language must be en or de, not '%1'.").arg(args.value("--lang"))};
}

// Falls back to the preferences, so LoadSettings must have run first.
int Language(const Arguments &args, const Tdp &dp) {
    return LanguageOption(args).value_or(dp.CurrentPreferences().reportLanguage);
}

// The department given by its id or by its name, as the department switch shows it (case is
// ignored, as everywhere in the database). A number is an id first; a department whose name is a
// number is found by it when no department has that id.
int DepartmentId(const Arguments &args, const QSqlDatabase &db) {
    if (!args.has("--department"))
        throw UsageError{QStringLiteral("'%1' needs --department ID or NAME.").arg(args.command())};
    const QString given = args.value("--department");
    const QString name = given.trimmed();
    if (name.isEmpty())
        throw UsageError{QStringLiteral("--department needs an id or a name.")};
    bool isNumber = false;
    const int id = name.toInt(&isNumber);
    // Both branches use the trimmed text, so " 7 " is looked up as id 7.
    if (isNumber &&
        Sql::Scalar(db, QStringLiteral("SELECT COUNT(*) FROM department WHERE id = ?"), {id}).toInt() > 0)
        return id;
    QSqlQuery q =
        Sql::Exec(db, QStringLiteral("SELECT id FROM department WHERE Deparment = ? ORDER BY id"), {name});
    QList<int> ids;
    while (q.next())
        ids << q.value(0).toInt();
    if (ids.isEmpty())
        throw Failure{isNumber ? QStringLiteral("There is no department with the id %1.").arg(id)
                               : QStringLiteral("There is no department named '%1'.").arg(name)};
    // An ambiguous name is refused with its ids in id order, for example "2 departments are named
    // 'Lab' (ids 3, 8); give the id."
    if (ids.size() > 1) {
        QStringList list;
        for (int each : ids)
            list << QString::number(each);
        throw Failure{QStringLiteral("%1 departments are named '%2' (ids %3); give the id.")
                          .arg(ids.size())
                          .arg(name, list.join(QStringLiteral(", ")))};
    }
    return ids.first();
}

// The check a command line names: its database id, or the pipette and the check number that the
// check windows and the reports browser show ("PIPETTE_ID/NUMBER", or the pipette with --number).
int CheckId(const Arguments &args, const QSqlDatabase &db) {
    const QString given = Positional(args, "check id");
    QString pipetteText, numberText;
    // --number takes precedence over a slash: the whole positional is then the pipette id, so "5/2
    // --number 3" is refused as a pipette id.
    if (args.has("--number")) {
        pipetteText = given;
        numberText = args.value("--number");
    } else if (given.contains('/')) {
        pipetteText = given.section('/', 0, 0);
        // Everything after the first slash is the number, so "5/2/1" gives "2/1", which Id
        // refuses.
        numberText = given.section('/', 1);
    } else {
        // A plain number is a check's database id; Check finds out whether it exists.
        return Id(given, "check id");
    }
    const int pipette = Id(pipetteText, "pipette id");
    const int number = Id(numberText, "check number");
    // The pipette is checked first so that the message tells an unknown pipette apart from a
    // missing check number.
    if (Sql::Scalar(db, QStringLiteral("SELECT COUNT(*) FROM pipette WHERE id = ?"), {pipette}).toInt() == 0)
        throw Failure{QStringLiteral("There is no pipette with the id %1.").arg(pipette)};
    QSqlQuery q = Sql::Exec(
        db, QStringLiteral("SELECT id FROM pipette_check WHERE fk_pipette = ? AND \"number\" = ? ORDER BY id"),
        {pipette, number});
    QList<int> ids;
    while (q.next())
        ids << q.value(0).toInt();
    if (ids.isEmpty())
        throw Failure{QStringLiteral("Pipette %1 has no check number %2.").arg(pipette).arg(number)};
    // Duplicate check numbers on one pipette are refused with their ids, for example "Pipette 5
    // has 2 checks numbered 3 (ids 40, 41); give the id."
    if (ids.size() > 1) {
        QStringList list;
        for (int each : ids)
            list << QString::number(each);
        throw Failure{QStringLiteral("Pipette %1 has %2 checks numbered %3 (ids %4); give the id.")
                          .arg(pipette)
                          .arg(ids.size())
                          .arg(number)
                          .arg(list.join(QStringLiteral(", ")))};
    }
    return ids.first();
}

void SavePdf(Printout &printout, const QString &file) {
    QString error;
    // Printout reports its problem through the error string, which becomes the one-line reason of
    // a Failure.
    if (!printout.SavePdf(file, &error))
        throw Failure{error};
}

void Check(const Arguments &args, Tdp &dp, const Globals &globals) {
    // The option list and the checks below repeat those of Validate; the two must be changed
    // together or they will disagree.
    args.allow({"--summary", "--full", "--lang", "--number", "-o"});
    Positional(args, "check id");
    // Both flags, or neither, are refused.
    if (args.flag("--summary") == args.flag("--full"))
        throw UsageError{QStringLiteral("'check' needs one of --summary and --full.")};
    const QString file = Output(args, {"pdf"});
    const QSqlDatabase db = dp.connection();
    const int checkId = CheckId(args, db);
    // Finds the pipette and its department; no row means the check id does not exist.
    QSqlQuery q = Sql::Exec(db,
                            QStringLiteral("SELECT pipette.id, pipette.fk_department FROM pipette_check "
                                           "INNER JOIN pipette ON pipette.id = pipette_check.fk_pipette "
                                           "WHERE pipette_check.id = ?"),
                            {checkId});
    if (!q.next())
        throw Failure{QStringLiteral("There is no check with the id %1.").arg(checkId)};
    PipetteCheckReport::Input in;
    in.pipetteId = q.value(0).toInt();
    in.checkId = checkId;
    const ReportBands::Header department = ReportBands::DepartmentHeader(db, q.value(1).toInt());
    in.departmentName = department.departmentName;
    in.departmentLogo = department.departmentLogo;
    in.location = dp.CurrentPreferences().location;
    in.programTitle = globals.ProgramTitle;
    in.reportLanguage = Language(args, dp);
    PipetteCheckReport report(
        db, args.flag("--full") ? PipetteCheckReport::Kind::FullDetails : PipetteCheckReport::Kind::Summary, in);
    SavePdf(report, file);
}

void History(const Arguments &args, Tdp &dp, const Globals &globals) {
    args.allow({"--volume", "--lang", "-o"});
    const int pipetteId = PositionalId(args, "pipette id");
    if (!args.has("--volume"))
        throw UsageError{QStringLiteral("'history' needs --volume V.")};
    bool ok = false;
    const double wanted = args.value("--volume").toDouble(&ok);
    if (!ok)
        throw UsageError{QStringLiteral("'%1' is not a valid volume.").arg(args.value("--volume"))};
    const QString file = Output(args, {"pdf"});
    const QSqlDatabase db = dp.connection();
    QSqlQuery q = Sql::Exec(db,
                            QStringLiteral("SELECT pipette.fk_department, manufacturer.Producent, "
                                           "pipette.name_serial_no, pipette.inventory_no FROM pipette "
                                           "INNER JOIN manufacturer ON manufacturer.id = pipette.fk_manufacturer "
                                           "WHERE pipette.id = ?"),
                            {pipetteId});
    if (!q.next())
        throw Failure{QStringLiteral("There is no pipette with the id %1.").arg(pipetteId)};
    // The stored test volume that the given one means.
    const QVector<double> volumes = PipetteHistory::TestVolumes(db, pipetteId);
    std::optional<double> volume;
    QStringList known;
    for (double v : volumes) {
        // Fifteen significant digits, so a listed volume given back to --volume matches again.
        known << QString::number(v, 'g', 15);
        // The tolerance is relative, 1e-9 of the stored volume and never less than 1e-9 absolute;
        // stored 100.0000000001 matches a given 100, since 1e-10 is at most 1e-7. If several
        // volumes match, the last one wins.
        if (std::abs(v - wanted) <= 1e-9 * std::max(1.0, std::abs(v)))
            volume = v;
    }
    if (!volume)
        throw Failure{known.isEmpty()
                          ? QStringLiteral("Pipette %1 has no check data.").arg(pipetteId)
                          : QStringLiteral("Pipette %1 was never checked at %2 \u00b5l; its test volumes: %3.")
                                .arg(pipetteId)
                                .arg(args.value("--volume"), known.join(QStringLiteral(", ")))};
    // The charts as the history window fills them; the printout copies them.
    QChart volumeChart, imprecisionChart;
    // The report is given pointers to both charts, so they must outlive report until SavePdf is
    // done.
    HistoryCharts::Fill(volumeChart, imprecisionChart, PipetteHistory::Load(db, pipetteId, *volume));
    PipetteHistoryReport::Input in;
    const ReportBands::Header department = ReportBands::DepartmentHeader(db, q.value(0).toInt());
    in.departmentName = department.departmentName;
    in.departmentLogo = department.departmentLogo;
    in.programTitle = globals.ProgramTitle;
    in.reportLanguage = Language(args, dp);
    in.manufacturer = q.value(1).toString();
    in.nameSerialNo = q.value(2).toString();
    in.inventoryNo = q.value(3).toString();
    in.volumeChart = &volumeChart;
    in.imprecisionChart = &imprecisionChart;
    PipetteHistoryReport report(in);
    SavePdf(report, file);
}

void Due(const Arguments &args, Tdp &dp, const Globals &globals) {
    args.allow({"--department", "--days", "--lang", "-o"});
    if (!args.positional().isEmpty())
        throw UsageError{QStringLiteral("'due' takes no id; use --department ID or NAME.")};
    const QString file = Output(args, {"pdf", "xlsx"});
    const QSqlDatabase db = dp.connection();
    DueListReport::Input in;
    in.departmentId = DepartmentId(args, db);
    const ReportBands::Header department = ReportBands::DepartmentHeader(db, in.departmentId);
    in.departmentName = department.departmentName;
    in.departmentLogo = department.departmentLogo;
    in.programTitle = globals.ProgramTitle;
    // --days is checked like an id; without it the preferences' reminder limit is used.
    in.days = args.has("--days") ? Id(args.value("--days"), "number of days") : dp.CurrentPreferences().reminderLimit;
    in.reportLanguage = Language(args, dp);
    DueListReport report(db, in);
    // The suffix that Output accepted decides the format: xlsx writes a spreadsheet, anything else
    // a PDF.
    if (QFileInfo(file).suffix().toLower() == QLatin1String("xlsx"))
        report.SaveSpreadsheet(file);
    else
        SavePdf(report, file);
}

void Pipettes(const Arguments &args, Tdp &dp) {
    args.allow({"--department", "--all", "-o"});
    if (!args.positional().isEmpty())
        throw UsageError{QStringLiteral("'pipettes' takes no id; use --department ID or NAME.")};
    const QString file = Output(args, {"xlsx"});
    PipetteOverviewModel model;
    // The reminder limit is set before the rows are loaded.
    model.setReminderLimit(dp.CurrentPreferences().reminderLimit);
    // Without --all the last argument is true; the usage text says --all adds the inactive
    // pipettes.
    model.setRows(PipetteOverview::Load(dp.connection(), DepartmentId(args, dp.connection()), !args.flag("--all")));
    SpreadsheetExport::WriteModel(file, model);
}

// Everything the command line alone decides, before the database is opened: a wrong command line
// ends with exit code 2 whatever the database holds, and whether it can be reached at all.
void Validate(const Arguments &args) {
    const QString command = args.command();
    if (command == QLatin1String("check")) {
        // The option lists here must match those of Check, History, Due and Pipettes.
        args.allow({"--summary", "--full", "--lang", "--number", "-o"});
        const QString given = Positional(args, "check id");
        if (args.has("--number")) {
            Id(given, "pipette id");
            Id(args.value("--number"), "check number");
        } else if (given.contains('/')) {
            Id(given.section('/', 0, 0), "pipette id");
            Id(given.section('/', 1), "check number");
        } else {
            Id(given, "check id");
        }
        if (args.flag("--summary") == args.flag("--full"))
            throw UsageError{QStringLiteral("'check' needs one of --summary and --full.")};
    } else if (command == QLatin1String("history")) {
        args.allow({"--volume", "--lang", "-o"});
        PositionalId(args, "pipette id");
        if (!args.has("--volume"))
            throw UsageError{QStringLiteral("'history' needs --volume V.")};
        bool ok = false;
        args.value("--volume").toDouble(&ok);
        if (!ok)
            throw UsageError{QStringLiteral("'%1' is not a valid volume.").arg(args.value("--volume"))};
    } else {
        const bool due = command == QLatin1String("due");
        args.allow(due ? QStringList{"--department", "--days", "--lang", "-o"}
                       : QStringList{"--department", "--all", "-o"});
        if (!args.positional().isEmpty())
            throw UsageError{QStringLiteral("'%1' takes no id; use --department ID or NAME.").arg(command)};
        // The same trimmed-empty test as DepartmentId, so a blank name ends with 2 here rather
        // than later.
        if (!args.has("--department") || args.value("--department").trimmed().isEmpty())
            throw UsageError{QStringLiteral("'%1' needs --department ID or NAME.").arg(command)};
        if (args.has("--days"))
            Id(args.value("--days"), "number of days");
    }
    // Called only for the exceptions it throws; the language itself is read again later.
    LanguageOption(args);
    // Output also checks that the folder exists, so a missing folder ends with 1 before the
    // database is opened.
    Output(args, command == QLatin1String("due")        ? QStringList{"pdf", "xlsx"}
                 : command == QLatin1String("pipettes") ? QStringList{"xlsx"}
                                                        : QStringList{"pdf"});
}

// The database as the program finds it: the data directory the option names, else what config.txt
// beside the tool says, as for the program: the file of its data directory (by default the install
// directory's "data") or the laboratory's PostgreSQL server.
QString DatabaseTarget(const Arguments &args, const QString &installDir) {
    if (args.has("--data-dir"))
        return Database::FileName(QFileInfo(args.value("--data-dir")).absoluteFilePath());
    const ConfigFile config(installDir + QStringLiteral("config.txt"));
    // data.dir is resolved against the install directory before DatabaseSettings::Target picks the
    // file or the server.
    const QString dataDir = Startup::ResolveDataDir(
        installDir, config.ReadConfigFileValue(QStringLiteral("data.dir"), installDir + QStringLiteral("data")));
    return DatabaseSettings::Target(config, dataDir);
}
} // namespace

int main(int argc, char *argv[]) {
    // Qt's notes about the session (no runtime folder, say) are no concern of a report job; only
    // the tool's own line of reason goes to standard error.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        // Debug, info and warning messages are dropped; only critical and fatal ones reach
        // standard error.
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    // Printing needs no screen: without a chosen platform the tool draws off-screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication rather than QCoreApplication, because the charts are QGraphicsWidget items,
    // which need it.
    QApplication app(argc, argv);
    ConsoleMessageService messages;
    Services::setMessages(&messages);
    const QStringList raw = QApplication::arguments().mid(1);
    // Without arguments the usage goes to standard error with exit code 2; with --help or -h it
    // goes to standard output with 0.
    if (raw.isEmpty() || raw.contains(QStringLiteral("--help")) || raw.contains(QStringLiteral("-h"))) {
        std::fputs(kUsage, raw.isEmpty() ? stderr : stdout);
        return raw.isEmpty() ? 2 : 0;
    }
    try {
        // Building Arguments can throw UsageError, which the handler below turns into exit code 2.
        const Arguments args(raw);
        static const QStringList commands = {"check", "history", "due", "pipettes"};
        if (!commands.contains(args.command())) {
            std::fprintf(stderr, "Unknown command '%s'.\n%s", qPrintable(args.command()), kUsage);
            return 2;
        }
        // Validate runs before any database access, so a wrong command line ends with 2 whether or
        // not the database can be reached.
        Validate(args);
        Globals globals;
        globals.InstallDir = QApplication::applicationDirPath() + QLatin1Char('/');
        globals.LoadVersion();
        // Falls back to a fixed title when LoadVersion leaves ProgramTitle empty.
        if (globals.ProgramTitle.isEmpty())
            globals.ProgramTitle = QStringLiteral("Volumetra");
        const QString target = DatabaseTarget(args, globals.InstallDir);
        // A server target skips the file test; for a file target a missing file is refused here
        // with its path.
        const bool onServer = Database::IsServerTarget(target);
        if (!onServer && !QFileInfo::exists(target))
            throw Failure{QStringLiteral("There is no database at %1").arg(target)};
        Tdp dp(target, QStringLiteral("report"), true);
        // A report over years of checks may take its time.
        Database::AllowLongWork(dp.connection());
        // Any version other than the current one, older or newer, is refused; a server is named by
        // its address instead of the target string.
        const int version = Database::ReadSchemaVersion(dp.connection());
        if (version != CurrentDatabaseVersion)
            throw Failure{QStringLiteral("The database %1 has version %2; this tool reads version %3.")
                              .arg(onServer ? Database::ServerAddress(target) : target)
                              .arg(version)
                              .arg(CurrentDatabaseVersion)};
        // Must run before the commands, which read the preferences' language, reminder limit and
        // location.
        dp.LoadSettings();
        if (args.command() == QLatin1String("check"))
            Check(args, dp, globals);
        else if (args.command() == QLatin1String("history"))
            History(args, dp, globals);
        else if (args.command() == QLatin1String("due"))
            Due(args, dp, globals);
        else
            Pipettes(args, dp);
        // Prints the -o path made absolute in the same way that Output did.
        std::printf("Written %s\n", qPrintable(QFileInfo(args.value("-o")).absoluteFilePath()));
        return 0;
    } catch (const UsageError &error) {
        std::fprintf(stderr, "%s\nRun 'volumetra-report --help' for the usage.\n", qPrintable(error.reason));
        return 2;
    } catch (const Failure &failure) {
        // Failure, VolumetraError and other exceptions all fall through to exit code 1; a
        // VolumetraError's message is collapsed to one line by simplified().
        std::fprintf(stderr, "%s\n", qPrintable(failure.reason));
    } catch (const VolumetraError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message().simplified()));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    return 1;
}
