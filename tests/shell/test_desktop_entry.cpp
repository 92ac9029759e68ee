// The desktop entry and the document type that the file manager uses to start the program on a file.
#include "TempDir.h"

#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// TAVRIN_SOURCE_DIR is a string literal supplied by the build, joined to the path at compile time.
// The tests therefore read the files in the source tree and not installed ones.
const QString kDesktopTemplate = QStringLiteral(TAVRIN_SOURCE_DIR "/Resources/tavrin.desktop.in");
const QString kMimeFile = QStringLiteral(TAVRIN_SOURCE_DIR "/Resources/tavrin-mime.xml");

// Returns the exit code, or -1 when the program does not start, crashes or runs longer than 30
// seconds. In the first and last of these cases output is left untouched.
int run(const QString& program, const QStringList& args, QString* output)
{
    QProcess process;
    // Messages on stderr land in output too, so the check for an empty output also covers them.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(30000))
        return -1;
    *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The entry as an installation into /opt/tavrin writes it.
QByteArray installedEntry()
{
    QFile file(kDesktopTemplate);
    // An EXPECT, because ASSERT macros can only be used in functions that return void.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll().replace("@TAVRIN_LAUNCHER@", "/opt/tavrin/bin/tavrin");
}

// Takes the first line that starts with the key and "=", whatever section it is in. A missing key
// and an empty value both give an empty string. The key's length is used as a byte count, so keys
// must be ASCII.
QString entryValue(const QString& key)
{
    for (const QByteArray& line : installedEntry().split('\n'))
        if (line.startsWith(key.toUtf8() + "="))
            return QString::fromUtf8(line.mid(key.size() + 1));
    return QString();
}

// The document type installed into a MIME database of its own under dir/mime.
void installMimeType(const std::string& dir)
{
    // update-mime-database reads the descriptions from the "packages" folder under its argument
    // and writes the results, such as globs2 and types, beside that folder.
    const std::string packages = dir + "/mime/packages";
    fs::create_directories(packages);
    fs::copy_file(kMimeFile.toStdString(), packages + "/tavrin-mime.xml");
    QString output;
    ASSERT_EQ(run(QStringLiteral("update-mime-database"), {QString::fromStdString(dir + "/mime")}, &output), 0)
        << output.toStdString();
}

// What gio says a file is, with the test's database in front of the system's.
std::string contentType(const std::string& dir, const std::string& file)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Data folders are searched in order and each is expected to hold a "mime" folder, so dir
    // itself is listed and not dir/mime. The system's types stay available behind it, which the
    // SQLite rows need.
    env.insert(QStringLiteral("XDG_DATA_DIRS"), QString::fromStdString(dir) + QStringLiteral(":/usr/share"));
    // This folder does not exist, so types installed by the user running the test have no say.
    env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(dir + "/nothing"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("gio"), {QStringLiteral("info"), QStringLiteral("-a"),
                                          QStringLiteral("standard::content-type"), QString::fromStdString(file)});
    // The failure is returned as text, so the caller's comparison fails with a readable message.
    if (!process.waitForFinished(30000))
        return "gio did not answer";
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const qsizetype at = out.indexOf(QLatin1String("standard::content-type: "));
    // 24 is the length of the label searched for, counting its colon and space. Without the label
    // the whole output is returned, which then shows up in the failed comparison.
    return at < 0 ? out.toStdString() : out.mid(at + 24).trimmed().toStdString();
}

// An SQLite file made by raw SQL, with the given application id (0: none).
void makeSqliteFile(const std::string& path, int applicationId)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string sql = "PRAGMA application_id = " + std::to_string(applicationId) + "; CREATE TABLE t(a);";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

} // namespace

TEST(DesktopEntry, ValidatesAndStartsTheInstalledLauncherOnDocumentsOnly)
{
    tavrin::test::TempDir dir;
    const std::string entry = dir.path() + "/tavrin.desktop";
    {
        // The inner scope closes the file, and so flushes it, before the validator reads it.
        QFile out(QString::fromStdString(entry));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(installedEntry());
    }
    QString output;
    EXPECT_EQ(run(QStringLiteral("desktop-file-validate"), {QString::fromStdString(entry)}, &output), 0)
        << output.toStdString();
    // The validator can print hints and still exit with 0, so silence is checked separately.
    EXPECT_TRUE(output.trimmed().isEmpty()) << output.toStdString();
    // The launcher by its full path: the menu starts it whatever PATH holds.
    EXPECT_EQ(entryValue(QStringLiteral("Exec")), QStringLiteral("/opt/tavrin/bin/tavrin %F"));
    EXPECT_EQ(entryValue(QStringLiteral("Type")), QStringLiteral("Application"));
    // Its documents only: images are imported from inside, never opened as a viewer would.
    EXPECT_EQ(entryValue(QStringLiteral("MimeType")), QStringLiteral("application/x-tavrin-document;"));
}

TEST(DesktopEntry, ADocumentIsKnownByItsContentUnderAnyName)
{
    tavrin::test::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(installMimeType(dir.path()));
    // The rows separate content from name. The first and third differ only by one in the id, so
    // the exact number decides under a ".db" name. The last has no id and is known by its suffix
    // alone.
    struct Case {
        const char* name;
        int applicationId;
        const char* type;
    } cases[] = {
        {"renamed.db", 1415673458, "application/x-tavrin-document"},
        {"plain.db", 0, "application/vnd.sqlite3"},
        {"other.db", 1415673459, "application/vnd.sqlite3"},
        {"old.trdb", 0, "application/x-tavrin-document"},
    };
    for (const Case& c : cases) {
        const std::string file = dir.path() + "/" + c.name;
        ASSERT_NO_FATAL_FAILURE(makeSqliteFile(file, c.applicationId));
        EXPECT_EQ(contentType(dir.path(), file), c.type) << c.name;
    }
}

TEST(DesktopEntry, DocumentTypeIsKnownByItsSuffixOnceInstalled)
{
    tavrin::test::TempDir dir;
    ASSERT_NO_FATAL_FAILURE(installMimeType(dir.path()));
    // globs2 lists one pattern a line as weight:type:glob. The search leaves out the weight, so
    // changing the type's priority does not break the test.
    std::ifstream globs(dir.path() + "/mime/globs2");
    const std::string text((std::istreambuf_iterator<char>(globs)), {});
    EXPECT_NE(text.find("application/x-tavrin-document:*.trdb"), std::string::npos) << text;
    std::ifstream types(dir.path() + "/mime/types");
    const std::string known((std::istreambuf_iterator<char>(types)), {});
    EXPECT_NE(known.find("application/x-tavrin-document"), std::string::npos);
}
