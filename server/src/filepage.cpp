// "高速上传": the attachment page of a record, /Pormund/filelist.aspx on a port of its own. It lists
// the record's attachments (translog rows of billid not deleted) and stores uploaded files as a new
// key followed by the file's bare name, with their translog rows. Every request needs a live session
// of the user it names (query keys "session" and "userid"); others are refused.
#include "filepage.h"

#include "veltrane/server/procedures.h"
#include "veltrane/server/sessions.h"

#include <QDateTime>
#include <QUuid>

#include <fstream>

namespace veltrane::server {

namespace {

std::string html(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// The bare name of an uploaded file: no folders, "..", colons or control characters.
std::string bareName(const std::string& given) {
    std::string base = given;
    if (const auto cut = base.find_last_of("/\\"); cut != std::string::npos) base = base.substr(cut + 1);
    std::string clean;
    for (unsigned char c : base)
        if (c >= 0x20 && c != 0x7F && c != ':') clean += static_cast<char>(c);
    for (auto at = clean.find(".."); at != std::string::npos; at = clean.find(".."))
        clean.replace(at, 2, "_");
    return clean.empty() ? std::string("file") : clean;
}

std::optional<Session> sessionOf(ServerContext& ctx, const httplib::Request& req) {
    const QUuid id = QUuid::fromString(QString::fromStdString(req.get_param_value("session")));
    if (id.isNull()) return std::nullopt;
    auto s = ctx.sessions.find(id);
    if (!s || !equalsNoCase(s->userId, req.get_param_value("userid"))) return std::nullopt;
    return s;
}

void page(ServerContext& ctx, const httplib::Request& req, httplib::Response& res, const std::string& notice) {
    const std::string bill = req.get_param_value("billid");
    auto db = ctx.databases.acquire();
    const ResultSet rows = queryBound(*db, "SELECT FileName, opertime FROM translog WHERE billID = ?1 AND ifnull(isdelete, 0) = 0 ORDER BY opertime",
                                      {bill});
    std::string body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + html(req.get_param_value("sMName")) +
                       "</title></head><body><h3>" + html(req.get_param_value("sMName")) + " 附件</h3>";
    if (!notice.empty()) body += "<p>" + html(notice) + "</p>";
    body += "<table border=\"1\"><tr><th>文件名称</th><th>上传时间</th></tr>";
    for (const auto& r : rows.rows) body += "<tr><td>" + html(valueText(r[0])) + "</td><td>" + html(valueText(r[1])) + "</td></tr>";
    body += "</table><form method=\"post\" enctype=\"multipart/form-data\"><input type=\"file\" name=\"file\">"
            "<input type=\"submit\" value=\"上传\"></form></body></html>";
    res.set_content(body, "text/html; charset=utf-8");
}

}  // namespace

void registerFilePage(httplib::Server& http, ServerContext& ctx) {
    const char* path = R"(/[Pp]ormund/filelist\.aspx)";
    http.Get(path, [&ctx](const httplib::Request& req, httplib::Response& res) {
        if (!sessionOf(ctx, req)) {
            res.status = 403;
            res.set_content("没有登录或会话已失效", "text/plain; charset=utf-8");
            return;
        }
        page(ctx, req, res, {});
    });
    http.Post(path, [&ctx](const httplib::Request& req, httplib::Response& res) {
        const auto session = sessionOf(ctx, req);
        if (!session) {
            res.status = 403;
            res.set_content("没有登录或会话已失效", "text/plain; charset=utf-8");
            return;
        }
        if (!req.has_file("file")) {
            page(ctx, req, res, "请选择文件");
            return;
        }
        const auto file = req.get_file_value("file");
        const std::string name = bareName(file.filename);
        const std::string key = QUuid::createUuid().toString().toUpper().toStdString();
        {
            std::ofstream out(ctx.fileDir / (key + name), std::ios::binary);
            out.write(file.content.data(), static_cast<std::streamsize>(file.content.size()));
            if (!out) {
                res.status = 500;
                res.set_content("文件保存失败", "text/plain; charset=utf-8");
                return;
            }
        }
        const auto dot = name.rfind('.');
        auto db = ctx.databases.acquire();
        execBound(*db,
                  "INSERT INTO translog (machid, ComID, ProjID, billID, billNO, FileName, sType, UserID, opertime, isdelete) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), 0)",
                  {key, req.get_param_value("comid"), req.get_param_value("ProjID"), req.get_param_value("billid"), req.get_param_value("t1"), name,
                   dot == std::string::npos ? std::string(".doc") : name.substr(dot), session->userId});
        page(ctx, req, res, "已上传 " + name);
    });
}

}  // namespace veltrane::server
