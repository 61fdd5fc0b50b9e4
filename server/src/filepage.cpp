// "高速上传": the attachment page of a record, /Pormund/filelist.aspx on a port of its own. It lists
// the record's attachments (translog rows of billid not deleted) and stores uploaded files as a new
// key followed by the file's bare name, with their translog rows. Every request needs a live session
// of the user it names (query keys "session" and "userid"); others are refused.
#include "filepage.h"

#include "veltrane/server/procedures.h"
#include "veltrane/server/sessions.h"

#include <QUuid>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

namespace veltrane::server {

namespace {

// Escapes both kinds of quotes as well as the angle brackets and the ampersand, so the result fits
// in element text and in quoted attribute values. It must be applied once per value, since a
// second pass would turn "&lt;" into "&amp;lt;".
std::string html(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The bare name of an uploaded file: no folders, "..", colons or control characters.
std::string bareName(const std::string& given) {
    std::string base = given;
    // Cuts at the last slash of either kind, whatever the server's platform, because a client may
    // send a full path: "C:\docs\a.pdf" becomes "a.pdf".
    if (const auto cut = base.find_last_of("/\\"); cut != std::string::npos) base = base.substr(cut + 1);
    std::string clean;
    for (unsigned char c : base)
        if (c >= 0x20 && c != 0x7F && c != ':') clean += static_cast<char>(c);
    // Searches from the start again after each replacement. The loop ends because "_" adds no dot:
    // "a..b" becomes "a_b" and "..." becomes "_.".
    for (auto at = clean.find(".."); at != std::string::npos; at = clean.find("..")) clean.replace(at, 2, "_");
    // A name with nothing left, such as that of "docs/", still needs some text to store and list.
    return clean.empty() ? std::string("file") : clean;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    // The casts matter where char is signed: std::tolower is undefined for negative values other
    // than EOF, and UTF-8 bytes above 0x7F would be negative.
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) return false;
    return true;
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return std::string(s);
}

// The value of `key` among "; key=value" parameters of a header field (quotes taken off), or nothing.
std::optional<std::string> fieldParameter(std::string_view field, std::string_view key) {
    std::size_t at = 0;
    while (at <= field.size()) {
        std::size_t semi = field.find(';', at);
        if (semi == std::string_view::npos) semi = field.size();
        const std::string part = trimmed(field.substr(at, semi - at));
        at = semi + 1;
        const std::size_t eq = part.find('=');
        // Prefix and length are tested together, so the whole key has to match: for "name", the
        // piece "filename=..." fails the prefix test and "names=..." fails the length test. Pieces
        // without "=", such as the leading "form-data", are skipped.
        if (eq == std::string::npos || !startsWithNoCase(part, key) || trimmed(std::string_view(part).substr(0, eq)).size() != key.size())
            continue;
        std::string value = trimmed(std::string_view(part).substr(eq + 1));
        // Needs two characters, so that a value of one lone quote is not taken as both the opening
        // and the closing one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

// One part of a multipart/form-data body.
struct FormPart {
    std::string name;
    std::string filename;
    // A view into the request body, not a copy; the body must stay alive and unchanged while the
    // part is used.
    std::string_view content;
};

// The parts of a multipart/form-data body; nothing when it cannot be read.
std::optional<std::vector<FormPart>> multipartParts(std::string_view body, const std::string& boundary) {
    if (boundary.empty()) return std::nullopt;
    const std::string delimiter = "--" + boundary;
    std::size_t at = body.find(delimiter);
    if (at == std::string_view::npos) return std::nullopt;
    std::vector<FormPart> parts;
    for (;;) {
        // At the top of each round, at points to the dashes of a delimiter. What follows the
        // delimiter decides: "--" ends the body, a line break opens another part, and anything
        // else makes the whole body unreadable.
        at += delimiter.size();
        if (body.substr(at, 2) == "--") return parts;  // the closing delimiter
        if (body.substr(at, 2) != "\r\n") return std::nullopt;
        at += 2;
        const std::size_t headEnd = body.find("\r\n\r\n", at);
        if (headEnd == std::string_view::npos) return std::nullopt;
        FormPart part;
        // The limit includes the first line break of the blank-line sequence, so the last header
        // line also finds its end. That line ends at headEnd, which sets line to headEnd + 2 and
        // stops the loop.
        for (std::size_t line = at; line < headEnd + 2;) {
            const std::size_t eol = body.find("\r\n", line);
            const std::string_view field = body.substr(line, eol - line);
            line = eol + 2;
            if (!startsWithNoCase(field, "content-disposition:")) continue;
            const std::string_view value = field.substr(std::string_view("content-disposition:").size());
            // A missing parameter becomes an empty string, so later code sees no difference
            // between an absent name and an empty one.
            part.name = fieldParameter(value, "name").value_or(std::string());
            part.filename = fieldParameter(value, "filename").value_or(std::string());
        }
        const std::size_t contentAt = headEnd + 4;
        // The line break before a delimiter belongs to the delimiter, not to the content. For
        // "abc\r\n--X" the content is "abc", and next + 2 puts at back on the dashes for the
        // following round.
        const std::size_t next = body.find("\r\n" + delimiter, contentAt);
        if (next == std::string_view::npos) return std::nullopt;
        part.content = body.substr(contentAt, next - contentAt);
        parts.push_back(std::move(part));
        at = next + 2;
    }
}

// A request to the page: the keys of its address (and of a form-encoded body), first of each name.
class PageRequest {
public:
    explicit PageRequest(const HttpRequest& req) : req_(req) {
        // The address goes in first and param returns the first match, so a form field cannot
        // override a key already given in the address.
        addKeys(req.query);
        if (startsWithNoCase(req.contentType, "application/x-www-form-urlencoded"))
            addKeys(std::string_view(req.body.constData(), static_cast<std::size_t>(req.body.size())));
    }
    std::string param(const std::string& key) const {
        // Names are compared with their case, so "ProjID" and "projid" are different keys. An
        // absent key gives the same empty string as a key without a value.
        for (const auto& [k, v] : keys_)
            if (k == key) return v;
        return {};
    }
    const HttpRequest& http() const { return req_; }

private:
    void addKeys(std::string_view text) {
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t amp = text.find('&', at);
            if (amp == std::string_view::npos) amp = text.size();
            const std::string_view item = text.substr(at, amp - at);
            at = amp + 1;
            // An item without "=" is kept as a key with an empty value: "a&b=1" gives a with
            // nothing and b with 1. Empty items, as in "a=1&&b=2", are dropped by the empty key
            // test.
            const std::size_t eq = item.find('=');
            std::string key = percentDecoded(item.substr(0, eq), true);
            if (key.empty()) continue;
            keys_.emplace_back(std::move(key), eq == std::string_view::npos ? std::string() : percentDecoded(item.substr(eq + 1), true));
        }
    }
    // Held by reference, so the HttpRequest has to outlive this object; serveFilePage keeps both
    // within one call.
    const HttpRequest& req_;
    std::vector<std::pair<std::string, std::string>> keys_;
};

HttpResponse text(int status, const std::string& message) {
    return HttpResponse{status, "text/plain; charset=utf-8", QByteArray::fromStdString(message)};
}

std::optional<Session> sessionOf(ServerContext& ctx, const PageRequest& req) {
    const QUuid id = QUuid::fromString(QString::fromStdString(req.param("session")));
    // QUuid::fromString gives a null id for text it cannot read, so a missing or malformed session
    // key is refused before the lookup.
    if (id.isNull()) return std::nullopt;
    auto s = ctx.sessions.find(id);
    if (!s || !equalsNoCase(s->userId, req.param("userid"))) return std::nullopt;
    return s;
}

// Serves plain views as well as the answers after a post, which differ in the notice. The notice
// can contain an uploaded file's name, so it is escaped like the request and table values.
HttpResponse page(ServerContext& ctx, const PageRequest& req, const std::string& notice) {
    const std::string bill = req.param("billid");
    auto db = ctx.databases.acquire();
    // A NULL isdelete counts as not deleted. The times that upload writes run from year down to
    // second with fixed widths, so their text order is also their time order.
    const ResultSet rows = queryBound(
        *db, "SELECT FileName, opertime FROM translog WHERE billID = ?1 AND ifnull(isdelete, 0) = 0 ORDER BY opertime", {bill});
    std::string body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + html(req.param("sMName")) +
                       "</title></head><body><h3>" + html(req.param("sMName")) + " 附件</h3>";
    if (!notice.empty()) body += "<p>" + html(notice) + "</p>";
    body += "<table border=\"1\"><tr><th>文件名称</th><th>上传时间</th></tr>";
    for (const auto& r : rows.rows) body += "<tr><td>" + html(valueText(r[0])) + "</td><td>" + html(valueText(r[1])) + "</td></tr>";
    body +=
        "</table><form method=\"post\" enctype=\"multipart/form-data\"><input type=\"file\" name=\"file\">"
        "<input type=\"submit\" value=\"上传\"></form></body></html>";
    return HttpResponse{200, "text/html; charset=utf-8", QByteArray::fromStdString(body)};
}

HttpResponse upload(ServerContext& ctx, const PageRequest& req, const Session& session) {
    const HttpRequest& http = req.http();
    std::vector<FormPart> parts;
    // Any other content type leaves parts empty and ends in the page asking for a file, whereas a
    // multipart body that cannot be read is answered with 400.
    if (startsWithNoCase(http.contentType, "multipart/form-data")) {
        auto read = multipartParts(std::string_view(http.body.constData(), static_cast<std::size_t>(http.body.size())),
                                   fieldParameter(http.contentType, "boundary").value_or(std::string()));
        if (!read) return HttpResponse{400, {}, {}};
        parts = std::move(*read);
    }
    const auto file = std::find_if(parts.begin(), parts.end(), [](const FormPart& p) { return p.name == "file"; });
    if (file == parts.end()) return page(ctx, req, "请选择文件");
    const std::string name = bareName(file->filename);
    // A fresh key in front of the name keeps two uploads of the same name from overwriting each
    // other. QUuid's text form includes the braces, and they become part of the stored name.
    const std::string key = QUuid::createUuid().toString().toUpper().toStdString();
    {
        // The inner block closes the file before the row is inserted. A failed open also leaves
        // the stream in a failed state, so it returns 500 without adding a translog row.
        std::ofstream out(ctx.fileDir / (key + name), std::ios::binary);
        out.write(file->content.data(), static_cast<std::streamsize>(file->content.size()));
        if (!out) return text(500, "文件保存失败");
    }
    const auto dot = name.rfind('.');
    auto db = ctx.databases.acquire();
    // machid takes the key and FileName the bare name, so the two joined give the name on disk.
    // UserID comes from the session found, not from the request text. The type is the last
    // extension: "a.tar.gz" gives ".gz", and a name without a dot gives ".doc".
    execBound(*db,
              "INSERT INTO translog (machid, ComID, ProjID, billID, billNO, FileName, sType, UserID, opertime, isdelete) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), 0)",
              {key, req.param("comid"), req.param("ProjID"), req.param("billid"), req.param("t1"), name,
               dot == std::string::npos ? std::string(".doc") : name.substr(dot), session.userId});
    // The list is queried after the insert, so the new file already appears in it.
    return page(ctx, req, "已上传 " + name);
}

}  // namespace

HttpResponse serveFilePage(ServerContext& ctx, HttpRequest& http) {
    const bool get = http.method == "GET", post = http.method == "POST";
    // Method and path are checked before the session, so a wrong address gets 404 even without a
    // login. The path is compared exactly, with these two spellings accepted.
    if ((!get && !post) || (http.path != "/Pormund/filelist.aspx" && http.path != "/pormund/filelist.aspx"))
        return HttpResponse{404, {}, {}};
    const PageRequest req(http);
    const auto session = sessionOf(ctx, req);
    if (!session) return text(403, "没有登录或会话已失效");
    return post ? upload(ctx, req, *session) : page(ctx, req, {});
}

}  // namespace veltrane::server
