/*
 * Fills the shared gErr, either from the exception now being handled or from a number and text
 * given directly.
 */
#include "base/AppError.h"

#include <new>

namespace trv {

void CaptureCurrentError()
{
    std::exception_ptr current = std::current_exception();
    // Outside a catch block there is nothing to capture, so gErr keeps its value.
    if (!current)
        return;
    // Rethrowing sorts the exception by type; AppError and bad_alloc must be caught before
    // std::exception, from which both derive.
    try {
        std::rethrow_exception(current);
    } catch (const AppError &e) {
        gErr = e;
    } catch (const std::bad_alloc &) {
        gErr = AppError(ErrNo::OutOfMemory, QStringLiteral("Out of memory"));
    } catch (const std::exception &e) {
        gErr = AppError(ErrNo::InvalidCall, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        gErr = AppError(ErrNo::InvalidCall, QStringLiteral("Unknown error"));
    }
}

void SetError(qint32 number, const QString &description)
{
    gErr = AppError(number, description);
}

} // namespace trv
