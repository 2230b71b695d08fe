#pragma once
// The file-server share and its drive letter.
//
// The settings name the share (`server_dir`) and the letter (`net_drive`). A local folder as
// share (an absolute native path, or a drive path) is mapped to the letter directly; a share
// of a server ("host\share" or "\\host\share") is mapped to the folder where it is already
// mounted (CIFS), and stays unconnected when it is not mounted: the program mounts nothing
// itself. Only mappings made here are ever cancelled; a letter that something else mapped is
// left alone.
#include <QSet>
#include <QString>

namespace rz {

struct ShareRequest {
    QString drive;     // "N:"
    QString serverDir; // value of server_dir
    QString user;      // account of the share (share_user)
    QString password;  // its password (share_password); never logged
};

class ShareDrives {
public:
    static ShareDrives& instance();

    // Maps request.drive to the share; true when the drive stands for the share afterwards.
    // A letter already mapped elsewhere is not taken over (false).
    bool Connect(const ShareRequest& request);
    // Cancels the mapping of drive when Connect made it; any other mapping stays.
    void CancelOwn(const QString& drive);
    bool IsOwn(const QString& drive) const;

    // Local folder that stands for the share: the folder itself when server_dir is a local
    // folder that exists, the mount point of an existing CIFS mount of the share, else "".
    QString ShareFolder(const QString& serverDir) const;

    // Table of mounts (default /proc/mounts); tests give their own file.
    void SetMountTable(const QString& path) { mounts_ = path; }
    void Reset(); // forgets own mappings (tests)

    // Mount point of the CIFS mount of unc ("\\host\share") in a mount table text, or "".
    static QString FindCifsMount(const QString& unc, const QString& mountsText);
    // "N:" for a valid drive text ("n:", "N:"), else "".
    static QString DriveName(const QString& drive);

private:
    QSet<QString> own_;
    QString mounts_ = QStringLiteral("/proc/mounts");
};

} // namespace rz
