#pragma once

#include <QString>

#include <exception>
#include <system_error>

namespace platform {

// A failure the platform reports, in the numbering the program's reports show (the classic
// BASIC run-time error numbers: 53 file not found, 76 path not found, ...).
class RuntimeError : public std::exception
{
public:
    RuntimeError(int number, QString description);

    int number() const { return m_number; }
    const QString &description() const { return m_description; }
    const char *what() const noexcept override;

    // The numbers the program's reports use, with their standard descriptions.
    static RuntimeError fromNumber(int number);
    static RuntimeError fromErrno(int error);
    static RuntimeError fromErrorCode(const std::error_code &code);

private:
    int m_number;
    QString m_description;
    QByteArray m_what;
};

namespace ErrorNumber {
constexpr int Overflow = 6;
constexpr int SubscriptOutOfRange = 9;
constexpr int LibraryLoad = 48;
constexpr int BadFileName = 52;
constexpr int FileNotFound = 53;
constexpr int DeviceUnavailable = 68;
constexpr int PermissionDenied = 70;
constexpr int DiskNotReady = 71;
constexpr int PathFileAccess = 75;
constexpr int PathNotFound = 76;
constexpr int EntryPointNotFound = 453;
} // namespace ErrorNumber

// Which report number an errno value becomes.
int errorNumberForErrno(int error);

} // namespace platform
