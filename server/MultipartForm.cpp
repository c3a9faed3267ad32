#include "MultipartForm.h"

#include "HttpMessage.h"

namespace {

// More parts than any upload form has; past it the body is refused rather than walked.
constexpr qsizetype kMaxParts = 64;
constexpr qsizetype kMaxPartHeaderBytes = 8 * 1024;

using Params = QList<std::pair<QByteArray, QByteArray>>;

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

// "type; key=value; key=\"quoted\"": the lower-cased type and its parameters (keys lower-cased),
// or false when a quoted value is left open, a parameter repeats or text follows a value.
bool parseHeaderValue(QByteArrayView value, QByteArray* type, Params* params)
{
    const qsizetype n = value.size();
    qsizetype i = value.indexOf(';');
    if (i < 0)
        i = n;
    *type = value.first(i).trimmed().toByteArray().toLower();
    params->clear();
    while (i < n) {
        ++i; // past ';'
        while (i < n && isSpace(value.at(i)))
            ++i;
        if (i == n)
            break;
        const qsizetype eq = value.sliced(i).indexOf('=');
        const qsizetype semi = value.sliced(i).indexOf(';');
        if (eq < 0 || (semi >= 0 && semi < eq))
            return false;
        const QByteArray key = value.sliced(i, eq).trimmed().toByteArray().toLower();
        if (key.isEmpty())
            return false;
        i += eq + 1;
        while (i < n && isSpace(value.at(i)))
            ++i;
        QByteArray text;
        if (i < n && value.at(i) == '"') {
            ++i;
            bool closed = false;
            while (i < n) {
                const char c = value.at(i++);
                if (c == '\\' && i < n) {
                    text += value.at(i++);
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    text += c;
                }
            }
            if (!closed)
                return false;
            while (i < n && isSpace(value.at(i)))
                ++i;
            if (i < n && value.at(i) != ';')
                return false;
        } else {
            qsizetype end = value.sliced(i).indexOf(';');
            end = end < 0 ? n : i + end;
            text = value.sliced(i, end - i).trimmed().toByteArray();
            i = end;
        }
        for (const auto& p : std::as_const(*params)) {
            if (p.first == key)
                return false; // two boundaries or two names: which one was meant is unknown
        }
        params->append({key, text});
    }
    return true;
}

std::optional<QByteArray> param(const Params& params, QByteArrayView key)
{
    for (const auto& p : params) {
        if (p.first == key)
            return p.second;
    }
    return std::nullopt;
}

// RFC 2046's boundary: 1 to 70 of its characters, not ending in a space.
bool isValidBoundary(QByteArrayView b)
{
    if (b.isEmpty() || b.size() > 70 || b.endsWith(' '))
        return false;
    for (char c : b) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
                        || QByteArrayView("'()+_,-./:=? ").contains(c);
        if (!ok)
            return false;
    }
    return true;
}

bool parsePartHeaders(QByteArrayView block, FormPart* part)
{
    bool haveDisposition = false;
    qsizetype pos = 0;
    while (pos < block.size()) {
        qsizetype end = block.sliced(pos).indexOf("\r\n");
        end = end < 0 ? block.size() : pos + end;
        const QByteArrayView line = block.sliced(pos, end - pos);
        pos = end + 2;
        // No folded lines, and nothing that would break the stored content type's header later.
        if (line.isEmpty() || isSpace(line.front()) || !isValidHeaderValue(line))
            return false;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return false;
        const QByteArray name = line.first(colon).trimmed().toByteArray().toLower();
        const QByteArrayView value = line.sliced(colon + 1).trimmed();
        if (name == "content-disposition") {
            QByteArray type;
            Params params;
            if (haveDisposition || !parseHeaderValue(value, &type, &params) || type != "form-data")
                return false;
            const auto fieldName = param(params, "name");
            if (!fieldName)
                return false;
            part->name = *fieldName;
            part->isFile = param(params, "filename") || param(params, "filename*");
            haveDisposition = true;
        } else if (name == "content-type") {
            part->contentType = value.toByteArray();
        }
    }
    return haveDisposition;
}

} // namespace

bool isFormData(QByteArrayView contentType)
{
    QByteArray type;
    Params params;
    parseHeaderValue(contentType, &type, &params);
    return type == "multipart/form-data";
}

std::optional<QList<FormPart>> parseFormData(QByteArrayView contentType, QByteArrayView body)
{
    QByteArray type;
    Params params;
    if (!parseHeaderValue(contentType, &type, &params) || type != "multipart/form-data")
        return std::nullopt;
    const std::optional<QByteArray> boundary = param(params, "boundary");
    if (!boundary || !isValidBoundary(*boundary))
        return std::nullopt;
    // Every delimiter but a first one at the very start follows a line break, which belongs
    // to the delimiter and not to the part before it.
    const QByteArray delimiter = "\r\n--" + *boundary;
    qsizetype pos = 0;
    if (body.startsWith(QByteArrayView(delimiter).sliced(2))) {
        pos = delimiter.size() - 2;
    } else {
        const qsizetype first = body.indexOf(delimiter); // after a preamble
        if (first < 0)
            return std::nullopt;
        pos = first + delimiter.size();
    }
    QList<FormPart> parts;
    while (true) {
        if (body.sliced(pos).startsWith("--"))
            return parts; // the close delimiter; an epilogue may follow and is ignored
        while (pos < body.size() && isSpace(body.at(pos)))
            ++pos;
        if (!body.sliced(pos).startsWith("\r\n"))
            return std::nullopt;
        pos += 2;
        if (parts.size() == kMaxParts)
            return std::nullopt;
        qsizetype contentStart = 0;
        QByteArrayView headers;
        if (body.sliced(pos).startsWith("\r\n")) {
            contentStart = pos + 2; // a part without headers: no disposition, refused below
        } else {
            const QByteArrayView window =
                body.sliced(pos, std::min<qsizetype>(body.size() - pos, kMaxPartHeaderBytes));
            const qsizetype end = window.indexOf("\r\n\r\n");
            if (end < 0)
                return std::nullopt;
            headers = window.first(end);
            contentStart = pos + end + 4;
        }
        const qsizetype next = body.indexOf(delimiter, contentStart);
        if (next < 0)
            return std::nullopt;
        FormPart part;
        if (!parsePartHeaders(headers, &part))
            return std::nullopt;
        part.data = body.sliced(contentStart, next - contentStart);
        parts << part;
        pos = next + delimiter.size();
    }
}
