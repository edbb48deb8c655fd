/*
 * Parses the single SQL statement the workbook connection takes into a WorkbookStatement. Lexer
 * hands out one token per call from the statement, skipping spaces and recording each token's
 * offset. Parser keeps one token of lookahead in m_tok and follows a fixed grammar for CREATE
 * TABLE and INSERT INTO, calling advance to take the next token. Every syntax error goes through
 * Lexer::fail, which throws BadStatement with a 1-based position and the whole statement. Both
 * classes hold references to the caller's string, so it must outlive the parse.
 */
#include "reports/xls/XlsStatement.h"

#include "base/AppError.h"
#include "reports/xls/XlsError.h"

namespace trv {
namespace {

// at is the offset of the token's first character. The default End kind, with empty text, marks
// the end of input.
struct Token {
    enum class Kind { Word, Name, Text, Number, Punct, End };
    Kind kind = Kind::End;
    QString text;
    qsizetype at = 0;
};

bool IsWordChar(QChar c)
{
    // "$" and "#" count as word characters, so a bare Sheet1$ lexes as a single Word.
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

// Splits a statement into words, names, texts, numbers and punctuation.
class Lexer {
public:
    explicit Lexer(const QString &sql) : m_sql(sql) {}

    Token next()
    {
        while (m_pos < m_sql.size() && m_sql.at(m_pos).isSpace())
            ++m_pos;
        Token t;
        t.at = m_pos;
        if (m_pos >= m_sql.size())
            return t;
        const QChar c = m_sql.at(m_pos);
        // A bracketed or back-quoted name runs to the first closing character, with no escape.
        // Empty brackets give an empty Name, which Parser::name refuses.
        if (c == u'[' || c == u'`') {
            const QChar close = c == u'[' ? u']' : u'`';
            const qsizetype end = m_sql.indexOf(close, m_pos + 1);
            if (end < 0)
                fail(m_pos);
            t.kind = Token::Kind::Name;
            t.text = m_sql.mid(m_pos + 1, end - m_pos - 1);
            m_pos = end + 1;
            return t;
        }
        // Inside a text, a doubled quote character stands for one, so 'it''s' gives it's. The
        // other kind of quote is plain text there.
        if (c == u'\'' || c == u'"') {
            t.kind = Token::Kind::Text;
            qsizetype p = m_pos + 1;
            for (;;) {
                if (p >= m_sql.size())
                    fail(m_pos);
                if (m_sql.at(p) == c) {
                    if (p + 1 < m_sql.size() && m_sql.at(p + 1) == c) {
                        t.text.append(c);
                        p += 2;
                        continue;
                    }
                    break;
                }
                t.text.append(m_sql.at(p++));
            }
            m_pos = p + 1;
            return t;
        }
        if (c.isDigit() || (c == u'.' && m_pos + 1 < m_sql.size() && m_sql.at(m_pos + 1).isDigit())) {
            qsizetype p = m_pos;
            while (p < m_sql.size() && (m_sql.at(p).isDigit() || m_sql.at(p) == u'.'))
                ++p;
            if (p < m_sql.size() && (m_sql.at(p) == u'e' || m_sql.at(p) == u'E')) {
                qsizetype q = p + 1;
                if (q < m_sql.size() && (m_sql.at(q) == u'+' || m_sql.at(q) == u'-'))
                    ++q;
                if (q < m_sql.size() && m_sql.at(q).isDigit()) {
                    while (q < m_sql.size() && m_sql.at(q).isDigit())
                        ++q;
                    p = q;
                }
            }
            t.kind = Token::Kind::Number;
            t.text = m_sql.mid(m_pos, p - m_pos);
            bool ok = false;
            t.text.toDouble(&ok);
            if (!ok)
                fail(m_pos);
            m_pos = p;
            return t;
        }
        if (IsWordChar(c)) {
            qsizetype p = m_pos;
            while (p < m_sql.size() && IsWordChar(m_sql.at(p)))
                ++p;
            t.kind = Token::Kind::Word;
            t.text = m_sql.mid(m_pos, p - m_pos);
            m_pos = p;
            return t;
        }
        // "-" and "+" are tokens of their own, so value can attach a sign to the number after it.
        if (QStringLiteral("(),;-+").contains(c)) {
            t.kind = Token::Kind::Punct;
            t.text = c;
            ++m_pos;
            return t;
        }
        fail(m_pos);
    }

    [[noreturn]] void fail(qsizetype at) const
    {
        throw AppError(XlsErr::BadStatement,
                       QStringLiteral("敘述語法錯誤（第 %1 個字附近）：%2").arg(at + 1).arg(m_sql));
    }

private:
    const QString &m_sql;
    qsizetype m_pos = 0;
};

class Parser {
public:
    // Primes the lookahead, so a bad first token throws already here.
    explicit Parser(const QString &sql) : m_sql(sql), m_lexer(sql) { m_tok = m_lexer.next(); }

    WorkbookStatement statement()
    {
        WorkbookStatement st;
        // Each column needs a name and a Word type, with an optional numeric length that is read
        // and dropped. "Name varchar(255)" passes, while "Amount int" throws BadFieldDefinition
        // after its length is parsed.
        if (isWord("CREATE")) {
            advance();
            expectWord("TABLE");
            st.kind = WorkbookStatement::Kind::CreateTable;
            st.table = name();
            expectPunct("(");
            do {
                st.columns.append(name());
                if (m_tok.kind != Token::Kind::Word)
                    m_lexer.fail(m_tok.at);
                const QString type = m_tok.text;
                advance();
                if (isPunct("(")) {
                    advance();
                    if (m_tok.kind != Token::Kind::Number)
                        m_lexer.fail(m_tok.at);
                    advance();
                    expectPunct(")");
                }
                if (!IsTextType(type))
                    throw AppError(XlsErr::BadFieldDefinition,
                                   QStringLiteral("欄位 %1 的型態 %2 不是文字型態；活頁簿只建立文字欄位：%3")
                                       .arg(st.columns.last(), type, m_sql));
                st.types.append(type);
            } while (acceptPunct(","));
            expectPunct(")");
        } else if (isWord("INSERT")) {
            advance();
            expectWord("INTO");
            st.kind = WorkbookStatement::Kind::Insert;
            st.table = name();
            if (acceptPunct("(")) {
                do
                    st.columns.append(name());
                while (acceptPunct(","));
                expectPunct(")");
            }
            expectWord("VALUES");
            expectPunct("(");
            do
                st.values.append(value());
            while (acceptPunct(","));
            expectPunct(")");
        } else {
            throw AppError(XlsErr::BadStatement,
                           QStringLiteral("活頁簿連線只接受 CREATE TABLE 與 INSERT INTO 敘述：%1").arg(m_sql));
        }
        // One trailing ";" is allowed. Any token after it fails, so two statements in one string
        // are refused.
        acceptPunct(";");
        if (m_tok.kind != Token::Kind::End)
            m_lexer.fail(m_tok.at);
        return st;
    }

private:
    static bool IsTextType(const QString &type)
    {
        static const QStringList text{QStringLiteral("varchar"), QStringLiteral("char"),
                                      QStringLiteral("text"), QStringLiteral("memo"),
                                      QStringLiteral("longtext"), QStringLiteral("longchar"),
                                      QStringLiteral("nvarchar"), QStringLiteral("nchar"),
                                      QStringLiteral("string"), QStringLiteral("character")};
        // Type names are compared case-insensitively against the fixed list.
        return text.contains(type, Qt::CaseInsensitive);
    }

    void advance() { m_tok = m_lexer.next(); }
    bool isWord(const char *w) const
    {
        return m_tok.kind == Token::Kind::Word && m_tok.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    bool isPunct(const char *p) const
    {
        return m_tok.kind == Token::Kind::Punct && m_tok.text == QLatin1String(p);
    }
    void expectWord(const char *w)
    {
        if (!isWord(w))
            m_lexer.fail(m_tok.at);
        advance();
    }
    void expectPunct(const char *p)
    {
        if (!isPunct(p))
            m_lexer.fail(m_tok.at);
        advance();
    }
    bool acceptPunct(const char *p)
    {
        if (!isPunct(p))
            return false;
        advance();
        return true;
    }
    QString name()
    {
        if ((m_tok.kind != Token::Kind::Name && m_tok.kind != Token::Kind::Word) || m_tok.text.isEmpty())
            m_lexer.fail(m_tok.at);
        QString n = m_tok.text;
        advance();
        return n;
    }
    std::optional<QString> value()
    {
        if (m_tok.kind == Token::Kind::Text) {
            QString v = m_tok.text;
            advance();
            return v;
        }
        if (isWord("NULL")) {
            advance();
            return std::nullopt;
        }
        // A "-" sign is kept and a "+" is dropped, so "+5" gives "5" and "-.5" gives "-.5".
        // Numbers stay text, exactly as written.
        QString sign;
        if (isPunct("-") || isPunct("+")) {
            sign = m_tok.text == QLatin1String("-") ? QStringLiteral("-") : QString();
            advance();
        }
        if (m_tok.kind != Token::Kind::Number)
            m_lexer.fail(m_tok.at);
        QString v = sign + m_tok.text;
        advance();
        return v;
    }

    const QString &m_sql;
    Lexer m_lexer;
    Token m_tok;
};

} // namespace

WorkbookStatement ParseWorkbookStatement(const QString &sql)
{
    // The temporary Parser lives until statement returns, so its references to sql stay valid
    // throughout.
    return Parser(sql).statement();
}

} // namespace trv
