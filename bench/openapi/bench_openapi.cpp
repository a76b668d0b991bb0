// Benchmark: the cost of CallOpenApi (envelope, transport, reply cut, escape decoding)
// on a 1 MB order list, against a bare libcurl POST of the same envelope text.
// Runs the simulator on loopback; prints medians and their ratio.
#include "openapi/OpenApiClient.h"
#include "support/CloudSimProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "BarePost.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kova;
using kova::bench::BarePost;

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    curl_global_init(CURL_GLOBAL_DEFAULT);

    CloudSimProcess sim;
    CloudSimProcess::Options o;
    const QDate today(2024, 5, 6);
    o.today = today;
    if (!sim.start(o))
        return 1;
    // With the scenario's own 8 orders of the day: 1000 orders (the poll's limit), with notes
    // long enough for a reply of about 1 MB.
    const qint64 noon = DateTimeToUnix(QDateTime(today, QTime(12, 0)));
    if (sim.generateOrders(992, noon, 160).is_null())
        return 1;

    SystemClock clock;
    RunLog log(clock, QString(), QStringLiteral("bench"));
    OpenApiClient client(log, clock, sim.config());
    const QByteArray body = QByteArray::fromStdString(Json{
        {"org_id", 1024},
        {"from_time", DateTimeToUnix(QDateTime(today, QTime(0, 0)))},
        {"to_time", DateTimeToUnix(QDateTime(today.addDays(1), QTime(0, 0)))},
        {"last_time", 0},
        {"page", 1},
        {"limit", 1000}}.dump());
    const std::string url = QString(sim.apiRoot() + QStringLiteral("open/order-food-list")).toStdString();
    const QByteArray envelope = client.BuildEnvelope(body);

    const std::string raw = BarePost(url, envelope);
    const QByteArray decoded = client.CallOpenApi(QStringLiteral("order-food-list"), body);
    const Json parsed = ParseJsonText(decoded);
    if (!parsed.is_object() || parsed["d"]["list"].size() < 1000) {
        std::fprintf(stderr, "unexpected reply (%zu bytes)\n", raw.size());
        return 1;
    }

    auto measure = [&](const char* what) {
        std::vector<double> viaClient, bare;
        for (int i = 0; i < rounds; ++i) {
            // Alternated so that any drift of the machine hits both alike.
            QElapsedTimer t;
            t.start();
            const QByteArray a = client.CallOpenApi(QStringLiteral("order-food-list"), body);
            viaClient.push_back(double(t.nsecsElapsed()) / 1e6);
            t.restart();
            const std::string b = BarePost(url, envelope);
            bare.push_back(double(t.nsecsElapsed()) / 1e6);
            if (a.isEmpty() || b.empty())
                return false;
        }
        const double c = Median(viaClient), b = Median(bare);
        const double cMin = *std::min_element(viaClient.begin(), viaClient.end());
        const double bMin = *std::min_element(bare.begin(), bare.end());
        std::printf(
            "%s:\n  CallOpenApi   median %.2f ms (best %.2f)\n  bare libcurl  median %.2f ms (best %.2f)\n"
            "  ratio of the medians %.2f (of the best %.2f)\n",
            what, c, cMin, b, bMin, c / b, cMin / bMin);
        return true;
    };

    std::printf("order list: %zu orders, reply %zu bytes on the wire (%lld bytes decoded), %d rounds\n",
                parsed["d"]["list"].size(), raw.size(), static_cast<long long>(decoded.size()), rounds);
    if (!measure("reply built by the simulator per request"))
        return 1;
    // The same reply as a fixed text: the server's own work no longer hides the client's.
    if (!sim.setFault(QStringLiteral("order-food-list"), QStringLiteral("raw"), -1, Json{{"text", raw}}))
        return 1;
    if (!measure("reply sent as a fixed text"))
        return 1;

    const QByteArray rawBytes = QByteArray::fromStdString(raw);
    std::vector<double> decode;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        const QByteArray d = DecodeUnicodeEscapes(rawBytes);
        decode.push_back(double(t.nsecsElapsed()) / 1e6);
        if (d.isEmpty())
            return 1;
    }
    std::printf("DecodeUnicodeEscapes of the reply alone: median %.2f ms\n", Median(decode));
    return 0;
}
