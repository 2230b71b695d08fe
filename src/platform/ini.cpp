#include "platform/ini.h"

#include "platform/cp949.h"
#include "platform/errors.h"
#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace rz {

namespace {

const QByteArray kBom("\xEF\xBB\xBF", 3);

// One line of the file as it stands on the disk (bytes and line end kept, so that lines the
// program does not change are written back byte for byte) with its decoded meaning.
struct Line {
    QByteArray raw;
    QByteArray eol;
    bool cp949 = false; // the line's bytes are not UTF-8
    enum Kind { Other, Section, Key } kind = Other;
    QString name;  // section name or key name
    QString value; // key value, trimmed and unquoted
};

// A byte-order mark makes the whole file UTF-8. Without one each line is read by itself, as
// UTF-8 when it is valid UTF-8, else as CP949: files edited by hand mix both, and one stray
// byte must not change how the other lines read.
struct Document {
    QList<Line> lines;
    bool bom = false;
    QByteArray eol = "\n";
    int cp949Lines = 0; // lines that are not UTF-8
    int utf8Lines = 0;  // lines of UTF-8 beyond ASCII

    // Encoding of a line the program writes: a changed line keeps the code its old bytes were
    // in; a new line (or one of plain ASCII) takes the code most lines of the file use beyond
    // ASCII, UTF-8 for a file without any.
    bool cp949For(const Line* old) const
    {
        if (bom)
            return false;
        if (old && old->cp949)
            return true;
        if (old && !old->raw.isEmpty() && std::any_of(old->raw.begin(), old->raw.end(), [](char c) { return uchar(c) >= 0x80; }))
            return false;
        return cp949Lines > utf8Lines;
    }
    QByteArray encode(const QString& text, const Line* old) const
    {
        return cp949For(old) ? ToCp949(text) : text.toUtf8();
    }
};

void classify(Line& line, const QString& text)
{
    const QString s = text.trimmed();
    if (s.startsWith(QLatin1Char('['))) {
        const qsizetype close = s.indexOf(QLatin1Char(']'));
        line.kind = Line::Section;
        line.name = (close < 0 ? s.mid(1) : s.mid(1, close - 1)).trimmed();
        return;
    }
    if (s.isEmpty() || s.startsWith(QLatin1Char(';')))
        return;
    const qsizetype eq = s.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return;
    line.kind = Line::Key;
    line.name = s.left(eq).trimmed();
    QString v = s.mid(eq + 1).trimmed();
    if (v.size() >= 2
        && ((v.front() == QLatin1Char('"') && v.back() == QLatin1Char('"'))
            || (v.front() == QLatin1Char('\'') && v.back() == QLatin1Char('\''))))
        v = v.mid(1, v.size() - 2);
    line.value = v;
}

Document parse(const QByteArray& bytes)
{
    Document doc;
    doc.bom = bytes.startsWith(kBom);
    bool eolSeen = false;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        qsizetype nl = bytes.indexOf('\n', pos);
        Line line;
        if (nl < 0) {
            line.raw = bytes.mid(pos);
            pos = bytes.size();
        } else {
            line.raw = bytes.mid(pos, nl - pos);
            line.eol = "\n";
            if (line.raw.endsWith('\r')) {
                line.raw.chop(1);
                line.eol = "\r\n";
            }
            if (!eolSeen) {
                doc.eol = line.eol;
                eolSeen = true;
            }
            pos = nl + 1;
        }
        const QByteArray text = doc.lines.isEmpty() && doc.bom ? line.raw.mid(kBom.size()) : line.raw;
        line.cp949 = !doc.bom && !IsValidUtf8(text);
        if (line.cp949)
            ++doc.cp949Lines;
        else if (std::any_of(text.begin(), text.end(), [](char c) { return uchar(c) >= 0x80; }))
            ++doc.utf8Lines;
        classify(line, line.cp949 ? FromCp949(text) : QString::fromUtf8(text));
        doc.lines.append(line);
    }
    return doc;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Index of the first header line of section, or -1.
qsizetype findSection(const Document& doc, const QString& section)
{
    for (qsizetype i = 0; i < doc.lines.size(); ++i)
        if (doc.lines[i].kind == Line::Section && sameName(doc.lines[i].name, section))
            return i;
    return -1;
}

// Index of the key line in the section starting at header, or -1; *end receives the index
// after the section's last non-blank line.
qsizetype findKey(const Document& doc, qsizetype header, const QString& key, qsizetype* end = nullptr)
{
    qsizetype last = header + 1;
    qsizetype found = -1;
    for (qsizetype i = header + 1; i < doc.lines.size(); ++i) {
        const Line& l = doc.lines[i];
        if (l.kind == Line::Section)
            break;
        if (l.kind != Line::Other || !l.raw.trimmed().isEmpty())
            last = i + 1;
        if (found < 0 && l.kind == Line::Key && sameName(l.name, key))
            found = i;
    }
    if (end)
        *end = last;
    return found;
}

bool readFile(const QString& native, QByteArray* bytes)
{
    QFile f(native);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *bytes = f.readAll();
    return true;
}

// A path the program may write: the permission bits allow writing (a file without write bits
// counts as read-only even for a privileged user) and the process has access.
bool writable(const QString& native)
{
    const QByteArray p = QFile::encodeName(native);
    struct stat st;
    if (::stat(p.constData(), &st) != 0)
        return false;
    return (st.st_mode & 0222) != 0 && ::access(p.constData(), W_OK) == 0;
}

QString nativeIniPath(const QString& path)
{
    QString native = NativePath(path);
    const QFileInfo info(native);
    if (info.isSymLink() && info.exists())
        native = info.canonicalFilePath();
    return native;
}

} // namespace

// Parsed before any value is asked: a file that could not be read has none.
struct IniReading {
    std::optional<Document> doc;
};

namespace {

// The file as the object answers from it: the reading of Once(), else the file read now into
// own. Null when it cannot be read.
const Document* Reading(const std::shared_ptr<const IniReading>& once, const QString& path, Document& own)
{
    if (once)
        return once->doc ? &*once->doc : nullptr;
    QByteArray bytes;
    if (!readFile(NativePath(path), &bytes))
        return nullptr;
    own = parse(bytes);
    return &own;
}

} // namespace

IniFile::IniFile(const QString& path)
    : path_(path)
{
}

IniFile IniFile::Once(const QString& path)
{
    IniFile ini(path);
    auto reading = std::make_shared<IniReading>();
    QByteArray bytes;
    if (readFile(NativePath(path), &bytes))
        reading->doc = parse(bytes);
    ini.once_ = std::move(reading);
    return ini;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    Document own;
    const Document* doc = Reading(once_, path_, own);
    if (!doc)
        return def;
    const qsizetype header = findSection(*doc, section);
    if (header < 0)
        return def;
    const qsizetype k = findKey(*doc, header, key);
    return k < 0 ? def : doc->lines[k].value;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    return StrToInt(ReadString(section, key, QString::number(def)));
}

bool IniFile::ReadFlagNot0(const QString& section, const QString& key, const QString& def) const
{
    return ReadString(section, key, def) != QLatin1String("0");
}

bool IniFile::ReadFlagIs1(const QString& section, const QString& key, const QString& def) const
{
    return ReadString(section, key, def) == QLatin1String("1");
}

bool IniFile::SectionExists(const QString& section) const
{
    Document own;
    const Document* doc = Reading(once_, path_, own);
    return doc && findSection(*doc, section) >= 0;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    once_.reset();
    const Error failure(QStringLiteral("Unable to write to %1").arg(path_));
    const QString native = nativeIniPath(path_);
    const QFileInfo info(native);

    QByteArray bytes;
    if (info.exists() && (info.isDir() || !readFile(native, &bytes)))
        throw failure;

    Document doc = parse(bytes);

    // A line break inside a value would make lines of its own.
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));

    auto keyLine = [&](const QString& name, const Line* old) {
        Line l;
        l.raw = doc.encode(name + QLatin1Char('=') + v, old);
        l.eol = doc.eol;
        l.kind = Line::Key;
        l.name = name;
        return l;
    };

    const qsizetype header = findSection(doc, section);
    if (header >= 0) {
        qsizetype end = 0;
        const qsizetype k = findKey(doc, header, key, &end);
        if (k >= 0) {
            if (doc.lines[k].value == v)
                return; // already stored: the file is left as it is (it may be read-only)
            Line l = keyLine(doc.lines[k].name, &doc.lines[k]);
            l.eol = doc.lines[k].eol; // the last line may have none
            doc.lines[k] = l;
        } else {
            if (end == doc.lines.size() && !doc.lines.isEmpty() && doc.lines.back().eol.isEmpty())
                doc.lines.back().eol = doc.eol;
            doc.lines.insert(end, keyLine(key, nullptr));
        }
    } else {
        if (!doc.lines.isEmpty() && doc.lines.back().eol.isEmpty())
            doc.lines.back().eol = doc.eol;
        Line h;
        h.raw = doc.encode(QLatin1Char('[') + section + QLatin1Char(']'), nullptr);
        h.eol = doc.eol;
        h.kind = Line::Section;
        h.name = section;
        doc.lines.append(h);
        doc.lines.append(keyLine(key, nullptr));
    }

    QByteArray out;
    out.reserve(bytes.size() + 64);
    for (const Line& l : doc.lines)
        out += l.raw + l.eol;
    if (info.exists() && out == bytes)
        return;
    if (info.exists() ? !writable(native) : !writable(info.absolutePath()))
        throw failure;

    // Written to a temporary file in the same folder and renamed over the old one, so that
    // a failure never leaves half a file; where the folder forbids that, written in place.
    QSaveFile file(native);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        throw failure;
}

} // namespace rz
