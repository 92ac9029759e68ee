/*
 * Adds a file to the desktop's recent list by editing its text, not by rebuilding the XML. The
 * parser only finds character positions; the new entry is then spliced over the file's old one or
 * in front of the list's end, and the other entries are never rewritten. An absent or blank list
 * starts from a built-in skeleton and takes the same path. Nothing is written until the whole list
 * has parsed.
 */
#include "RecentDocuments.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <QXmlStreamReader>

namespace recentdocs {

namespace {

// Escapes double quotes as well as angle brackets and ampersands, which the double-quoted
// attributes of entryFor need.
QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// All four values go in through one arg call, so a percent escape inside href, such as the %20 of
// a space, is not taken for a place marker. The text ends with a newline, which addRecentDocument
// relies on when it splices.
QString entryFor(const QString& href, const QString& mimeType, const QString& added, const QString& now)
{
    return QStringLiteral(
               "  <bookmark href=\"%1\" added=\"%2\" modified=\"%3\" visited=\"%3\">\n"
               "    <info>\n"
               "      <metadata owner=\"http://freedesktop.org\">\n"
               "        <mime:mime-type type=\"%4\"/>\n"
               "        <bookmark:applications>\n"
               "          <bookmark:application name=\"Tavrin\" exec=\"&apos;tavrin %u&apos;\" modified=\"%3\" "
               "count=\"1\"/>\n"
               "        </bookmark:applications>\n"
               "      </metadata>\n"
               "    </info>\n"
               "  </bookmark>\n")
        .arg(escaped(href), escaped(added), escaped(now), escaped(mimeType));
}

// Declares the two namespace prefixes that entryFor uses; without them the next parse of the list
// would fail.
const char kEmptyList[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xbel version=\"1.0\"\n"
    "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
    "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n"
    ">\n"
    "</xbel>\n";

// Where the list's bookmarks and its end lie, in characters of the text. The reader's offset stands just after
// the token it has read, so a tag's start is found back from there.
struct ListLayout {
    qsizetype entryStart = -1;  // the existing entry of the file, if any
    // Just past the entry's closing tag, so start and end form a half-open span.
    qsizetype entryEnd = -1;
    QString entryAdded;
    qsizetype listEnd = -1;  // the start of </xbel>
};

// Depth 1 is the root and depth 2 its direct children, so a bookmark nested in a folder is not
// matched. Of several entries with the same href, the first one counts. The offsets may be used
// only when this returns true: a list cut off midway can already have set some of them before the
// parser reports the error.
bool layoutOf(const QString& text, const QString& href, ListLayout* layout)
{
    QXmlStreamReader xml(text);
    int depth = 0;
    bool inMatch = false;
    bool rootSeen = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 1) {
                if (xml.name() != QLatin1String("xbel"))
                    return false;
                rootSeen = true;
            } else if (depth == 2 && xml.name() == QLatin1String("bookmark") &&
                       xml.attributes().value(QLatin1String("href")) == href && layout->entryStart < 0) {
                layout->entryStart = text.lastIndexOf(QLatin1String("<bookmark"), qsizetype(xml.characterOffset()));
                layout->entryAdded = xml.attributes().value(QLatin1String("added")).toString();
                inMatch = true;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // Depth is lowered only after these tests, so an end tag is compared at the same depth
            // as its start tag.
            if (depth == 2 && inMatch) {
                layout->entryEnd = qsizetype(xml.characterOffset());
                inMatch = false;
            } else if (depth == 1) {
                layout->listEnd = text.lastIndexOf(QLatin1String("</"), qsizetype(xml.characterOffset()));
            }
            --depth;
        }
    }
    return !xml.hasError() && rootSeen && layout->listEnd >= 0;
}

} // namespace

QString recentFilesPath()
{
    // A relative value is ignored just as an unset one is.
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/recently-used.xbel");
}

bool addRecentDocument(const QString& path, const QString& mimeType, QString* error)
{
    const QString listPath = recentFilesPath();
    // The match in layoutOf is by exact text, so the path is made absolute and percent-encoded
    // first. Symbolic links are not resolved: two names for one file give two entries.
    const QString href = QString::fromUtf8(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded());
    QString text;
    QFile existing(listPath);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QStringLiteral("The list of recent files %1 cannot be read").arg(listPath);
            return false;
        }
        text = QString::fromUtf8(existing.readAll());
        existing.close();
    }
    if (text.trimmed().isEmpty())
        text = QString::fromLatin1(kEmptyList);

    ListLayout layout;
    if (!layoutOf(text, href, &layout)) {
        if (error)
            *error = QStringLiteral("The list of recent files %1 is not readable XBEL; it was left as it is")
                         .arg(listPath);
        return false;
    }
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    if (layout.entryStart >= 0 && layout.entryEnd > layout.entryStart) {
        // The newline after the old entry goes too, since the new entry ends with its own;
        // otherwise each update would leave a blank line behind.
        qsizetype end = layout.entryEnd;
        if (end < text.size() && text[end] == QLatin1Char('\n'))
            ++end;
        // Keep the entry's line indentation out of the replaced span: the new entry brings its own.
        qsizetype start = layout.entryStart;
        while (start > 0 && text[start - 1] == QLatin1Char(' '))
            --start;
        text.replace(start, end - start,
                     entryFor(href, mimeType, layout.entryAdded.isEmpty() ? now : layout.entryAdded, now));
    } else {
        // If the closing tag shares a line with other text, a newline goes in first. With the tag
        // at 120, the newline lands at 120 and the entry at 121.
        qsizetype at = layout.listEnd;
        if (at > 0 && text[at - 1] != QLatin1Char('\n'))
            text.insert(at++, QLatin1Char('\n'));
        text.insert(at, entryFor(href, mimeType, now, now));
    }

    QDir().mkpath(QFileInfo(listPath).absolutePath());
    // The old list stays in place until commit succeeds, so a failed write leaves it whole.
    QSaveFile out(listPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.commit()) {
        if (error)
            *error = QStringLiteral("The list of recent files %1 cannot be written: %2").arg(listPath, out.errorString());
        return false;
    }
    return true;
}

} // namespace recentdocs
