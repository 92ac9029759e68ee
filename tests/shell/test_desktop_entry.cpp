// The desktop entry and the document type that the file manager uses to start the program on a file.
#include "TempDir.h"

#include <QFile>
#include <QImageReader>
#include <QMimeDatabase>
#include <QProcess>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

const QString kDesktopFile = QStringLiteral(TAVRIN_SOURCE_DIR "/Resources/tavrin.desktop");
const QString kMimeFile = QStringLiteral(TAVRIN_SOURCE_DIR "/Resources/tavrin-mime.xml");

int run(const QString& program, const QStringList& args, QString* output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(30000))
        return -1;
    *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString entryValue(const QString& key)
{
    QFile file(kDesktopFile);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(key.toUtf8() + "="))
            return QString::fromUtf8(line.mid(key.size() + 1));
    return QString();
}

} // namespace

TEST(DesktopEntry, ValidatesAndStartsTheProgramOnFiles)
{
    QString output;
    EXPECT_EQ(run(QStringLiteral("desktop-file-validate"), {kDesktopFile}, &output), 0) << output.toStdString();
    EXPECT_TRUE(output.trimmed().isEmpty()) << output.toStdString();
    EXPECT_EQ(entryValue(QStringLiteral("Exec")), QStringLiteral("tavrin %F"));
    EXPECT_EQ(entryValue(QStringLiteral("Type")), QStringLiteral("Application"));

    const QStringList types = entryValue(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    EXPECT_TRUE(types.contains(QStringLiteral("application/x-tavrin-document")));
    // Every type named is one the program can import.
    QStringList readable;
    for (const QByteArray& t : QImageReader::supportedMimeTypes())
        readable << QString::fromLatin1(t);
    for (const QString& type : types)
        if (type.startsWith(QLatin1String("image/"))) {
            EXPECT_TRUE(readable.contains(type)) << type.toStdString();
        }
    EXPECT_TRUE(types.contains(QStringLiteral("image/png")));
    EXPECT_TRUE(types.contains(QStringLiteral("image/jpeg")));
}

TEST(DesktopEntry, DocumentTypeIsKnownByItsSuffixOnceInstalled)
{
    tavrin::test::TempDir dir;
    const std::string packages = dir.path() + "/mime/packages";
    fs::create_directories(packages);
    fs::copy_file(kMimeFile.toStdString(), packages + "/tavrin-mime.xml");
    QString output;
    ASSERT_EQ(run(QStringLiteral("update-mime-database"), {QString::fromStdString(dir.path() + "/mime")}, &output), 0)
        << output.toStdString();
    std::ifstream globs(dir.path() + "/mime/globs2");
    const std::string text((std::istreambuf_iterator<char>(globs)), {});
    EXPECT_NE(text.find("application/x-tavrin-document:*.trdb"), std::string::npos) << text;
    std::ifstream types(dir.path() + "/mime/types");
    const std::string known((std::istreambuf_iterator<char>(types)), {});
    EXPECT_NE(known.find("application/x-tavrin-document"), std::string::npos);
}
