#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace trv {

// A connection string in OLE DB form, "key=value;key=value;...". Keys are
// matched without regard to letter case; a value may be enclosed in double
// or single quotes (a doubled quote stands for one) or, as ODBC writes driver
// names, in braces. When a key is given twice the last value counts.
class ConnectionString {
public:
    ConnectionString() = default;

    // Throws AppError (DbErr::InvalidArgument) when the text is empty or a
    // part is not of the form key=value.
    static ConnectionString parse(const QString &text);

    const QString &text() const { return m_text; }
    const QList<QPair<QString, QString>> &items() const { return m_items; }

    // The value of a key (quotes removed, braces kept), or the empty text.
    QString value(const QString &key) const;
    bool contains(const QString &key) const;
    // The value of the first of these keys that is given.
    QString firstOf(const QStringList &keys) const;

    QString provider() const { return value(QStringLiteral("Provider")); }
    // The host or file: "Data Source", "Server" or "Host".
    QString dataSource() const;
    // The database: "Initial Catalog", "Location" or "Database".
    QString database() const;
    QString port() const { return value(QStringLiteral("Port")); }
    // The user: "User ID", "UID" or "User".
    QString user() const;
    // The password: "Password" or "PWD".
    QString password() const;
    // The ODBC driver name without its braces.
    QString driver() const;

    // A value as it is written into a connection string so that parse()
    // reads it back unchanged: as it is when it can stand bare, else in
    // double quotes with every double quote inside doubled. It needs the
    // quotes when it holds a ";", begins with a quote or an opening brace, or
    // begins or ends with a blank.
    static QString quoteValue(const QString &value);

    // The text with every password in it replaced by "****", for messages
    // and logs: in this key=value form (quoted values masked whole), in a
    // libpq keyword string and in a postgresql:// URI (see MaskPasswords in
    // base/SecretText.h). A text that does not parse is masked all the same.
    static QString redacted(const QString &text);

    // A message about a connection (a driver's error, the layer's own) with
    // its passwords masked, also where it quotes a piece of the connection
    // text that holds part of a password: a key or value of the text that
    // the masked text does not show (a password, or a piece of a URI cut at
    // a ";") is masked wherever the message quotes it. A text that does not
    // parse is read as far as it goes.
    static QString redactedMessage(const QString &connectionText, const QString &message);

private:
    QString m_text;
    QList<QPair<QString, QString>> m_items; // key as written, value unquoted
};

} // namespace trv
