#pragma once

#include <QString>
#include <exception>
#include <string>

namespace trv {

// The one error type of the program: a signed 32-bit number and a text. The
// database layer puts the driver's own code and text in it; file routines
// use the numbers of the run-time errors they stand for.
class AppError final : public std::exception {
public:
    AppError() = default;
    AppError(qint32 number, QString description)
        : m_number(number), m_description(std::move(description)),
          m_what(m_description.toStdString()) {}

    qint32 number() const { return m_number; }
    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    qint32 m_number = 0;
    QString m_description;
    std::string m_what;
};

// Run-time error numbers the program raises itself.
namespace ErrNo {
constexpr qint32 InvalidCall = 5;       // invalid procedure call or argument
constexpr qint32 OutOfMemory = 7;
constexpr qint32 TypeMismatch = 13;
constexpr qint32 FileNotFound = 53;
constexpr qint32 FileAlreadyOpen = 55;
constexpr qint32 DiskFull = 61;
constexpr qint32 PermissionDenied = 70;
constexpr qint32 PathFileAccess = 75;
constexpr qint32 PathNotFound = 76;
constexpr qint32 ObjectRequired = 424;
} // namespace ErrNo

// The current error: what the routine now reporting is handling. The error
// routines read it; inside a catch block they first take it from the
// exception being handled.
inline AppError gErr;

// Sets gErr from the exception being handled, when there is one.
void CaptureCurrentError();

// Sets gErr directly (for a routine that reports a condition it found itself).
void SetError(qint32 number, const QString &description);

} // namespace trv
