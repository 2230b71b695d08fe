#pragma once
// Settings file with the Windows private-profile behaviour: an absent file or key gives the
// caller's default; a write creates file, section and key as needed and reaches the disk at
// once; section and key names are compared without regard to case. A file that starts with a
// byte-order mark is UTF-8; otherwise each line is read as UTF-8 when it is valid UTF-8, else
// as CP949. A write changes the bytes of its own line only (new files are UTF-8), and writing
// the value that is already stored leaves the file untouched.
// Every call reads the file afresh: nothing is cached, as with the platform functions, except
// through Once(), for many values that are asked together as one reading.
#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace rz {

// The file as one reading parsed it (IniFile::Once).
struct IniReading;

class IniFile {
public:
    explicit IniFile(const QString& path);
    // The file read once, now: every read of the object (and of its copies) answers from those
    // bytes, so values asked together come from one state of the file and cost one reading. A
    // write goes to the file, and the reads after it read the file afresh.
    static IniFile Once(const QString& path);

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // Converts the value with StrToInt(); a non-numeric value raises the conversion error.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // Flag tests of the readers: "not 0" treats every value but "0" as on, "is 1" only "1".
    bool ReadFlagNot0(const QString& section, const QString& key, const QString& def) const;
    bool ReadFlagIs1(const QString& section, const QString& key, const QString& def) const;

    // Raises Error("Unable to write to <path>") when the file cannot be written.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteFlag(const QString& section, const QString& key, bool on) { WriteString(section, key, on ? "1" : "0"); }

    bool SectionExists(const QString& section) const;
    const QString& path() const { return path_; }

private:
    QString path_;
    // The reading of Once(), parsed once for every value asked of it; null: read afresh.
    std::shared_ptr<const IniReading> once_;
};

} // namespace rz
