// A small stand-in for the publisher's site on 127.0.0.1, for the end-to-end tests and `make demo`:
// a newer version's description and change text, the survey's endpoint and an advertising page
// with a link and a picture. Every request is written to the log, one line each; a survey answer
// also as "vote TYPE=<code> TEXT=<text in UTF-8>", a request that carries credentials also as
// "AUTH <path>".
//
// A MODE makes the site misbehave, for the tests of a program that must not be held by it:
//   trickle        every body comes one byte every 2 s (the start of each request is logged as
//                  "got <path>")
//   stall          every request is taken and never answered
//   huge-changes   the change text is 100 MB
//   huge-pictures  no newer version; the change text's address names a user; the advertising
//                  page has six pictures of 130 KB that decode to 5,600 x 5,600 (125 MB each) and
//                  one whose address names a user
//
// usage: velkora_site PORT LOG [PICTURE|-] [MODE]   (prints "ready" once it listens)
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "carddata/Text.h"
#include "support/http/BlankPng.h"

namespace {

std::mutex logMutex;
std::ofstream logFile;

void logLine(const std::string& line)
{
    std::lock_guard lock(logMutex);
    logFile << line << '\n' << std::flush;
}

std::string readWhole(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::atomic<bool> stopping{false};

// The body, one byte every 2 s, for as long as the client listens.
void trickle(httplib::Response& response, const std::string& body, const char* type)
{
    response.set_content_provider(body.size(), type, [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        if (stopping || !sink.write(body.data() + offset, 1))
            return false;
        std::this_thread::sleep_for(std::chrono::seconds(2));
        return true;
    });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: velkora_site PORT LOG [PICTURE]\n";
        return 2;
    }
    const int port = std::stoi(argv[1]);
    logFile.open(argv[2], std::ios::app);
    const std::string picture = argc > 3 && std::string(argv[3]) != "-" ? readWhole(argv[3]) : std::string();
    const std::string mode = argc > 4 ? argv[4] : "";
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);
    const std::string newest = mode == "huge-pictures" ? "2.5" : "2.6";
    const std::string changesAt = mode == "huge-pictures" ? "http://foo@127.0.0.1:" + std::to_string(port) : origin;

    httplib::Server site;
    site.new_task_queue = [] { return new httplib::ThreadPool(32); }; // stalled requests hold theirs
    // Every request is seen first here: a stalled one is answered never, and credentials are noted.
    site.set_pre_routing_handler([&mode](const httplib::Request& request, httplib::Response&) {
        if (request.has_header("Authorization") || request.has_header("Proxy-Authorization"))
            logLine("AUTH " + request.path);
        if (mode == "trickle" || mode == "stall")
            logLine("got " + request.method + " " + request.path);
        if (mode == "stall")
            while (!stopping)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return httplib::Server::HandlerResponse::Unhandled;
    });
    site.set_logger([](const httplib::Request& request, const httplib::Response& response) {
        std::string target = request.path;
        if (!request.params.empty()) {
            std::string query;
            for (const auto& [key, value] : request.params)
                query += (query.empty() ? "?" : "&") + key + "=" + velkora::gbToUtf8(value);
            target += query;
        }
        logLine(request.method + " " + target + " " + std::to_string(response.status));
    });

    // Sends `body`, or trickles it when the mode says so.
    const auto answer = [&mode](httplib::Response& response, const std::string& body, const char* type) {
        if (mode == "trickle")
            trickle(response, body, type);
        else
            response.set_content(body, type);
    };
    site.Get("/update/qorvex/mbupdate.txt", [&, origin](const httplib::Request&, httplib::Response& response) {
        answer(response,
               "[update]\r\nver=" + newest + "\r\nurl=" + origin + "/download/velkora-2.6.html\r\ntext=" + changesAt +
                   "/update/qorvex/changes.txt\r\n",
               "text/plain");
    });
    site.Get("/update/qorvex/changes.txt", [&](const httplib::Request&, httplib::Response& response) {
        const std::string changes = velkora::utf8ToGb("1. 查询更快\r\n2. 新增自动更新提示\r\n");
        if (mode != "huge-changes") {
            answer(response, changes, "text/plain; charset=gbk");
            return;
        }
        std::string block;
        while (block.size() < 64 * 1024)
            block += changes;
        const std::size_t total = 100 * 1000 * 1000;
        response.set_content_provider(total, "text/plain; charset=gbk",
                                      [block, total](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          const std::size_t n = std::min(block.size(), total - offset);
                                          return !stopping && sink.write(block.data(), n);
                                      });
    });
    site.Get("/update/Qorvex/VOTE/VOTE.ASP", [&](const httplib::Request& request, httplib::Response& response) {
        logLine("vote TYPE=" + request.get_param_value("TYPE") +
                " TEXT=" + velkora::gbToUtf8(request.get_param_value("TEXT")));
        answer(response, velkora::utf8ToGb("发送成功"), "text/plain; charset=gbk");
    });
    std::string huge;
    if (mode == "huge-pictures") {
        const std::string large = velkora::testing::blankPng(5600, 5600);
        for (int i = 1; i <= 6; ++i) {
            const std::string path = "/TAMRELAD/large" + std::to_string(i) + ".png";
            site.Get(path, [large](const httplib::Request&, httplib::Response& response) {
                response.set_content(large, "image/png");
            });
            huge += "<img src=\"" + path + "\" width=\"8\" height=\"8\">";
        }
        huge += "<img src=\"http://user:secret@127.0.0.1:" + std::to_string(port) + "/TAMRELAD/named.png\">";
        site.Get("/TAMRELAD/named.png", [picture](const httplib::Request&, httplib::Response& response) {
            response.set_content(picture, "image/png");
        });
    }
    const std::string page = velkora::utf8ToGb(
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\"></head>"
        "<body style=\"margin:0\"><table><tr><td><a href=\"" + origin + "/shop/offer.html\">"
        "<img src=\"/TAMRELAD/banner.png\" width=\"48\" height=\"48\"></a></td>"
        "<td><b>Tamrel工作室</b> 新品推荐：<br><a href=\"" + origin + "/shop/offer.html\">点击查看优惠活动</a>"
        "</td></tr></table>" + huge + "</body></html>");
    const auto servePage = [page, &answer](const httplib::Request&, httplib::Response& response) {
        answer(response, page, "text/html; charset=gbk");
    };
    site.Get("/tamrelad/flash.htm", servePage);
    site.Get("/TAMRELAD/flash.htm", servePage);
    site.Get("/TAMRELAD/banner.png", [picture](const httplib::Request&, httplib::Response& response) {
        response.set_content(picture, "image/png");
    });
    const auto servePlain = [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("<html><body>" + request.path + "</body></html>", "text/html");
    };
    site.Get("/download/velkora-2.6.html", servePlain);
    site.Get("/shop/offer.html", servePlain);

    if (!site.bind_to_port("127.0.0.1", port)) {
        std::cerr << "velkora_site: port " << port << " on 127.0.0.1 is taken\n";
        return 1;
    }
    std::cout << "ready" << std::endl;
    site.listen_after_bind();
    stopping = true;
    return 0;
}
