// Requests and answers of the extraction worker, running a request, and the cut of texts.
#include "Extraction/ContentExtractor.h"

#include "Base/Json.h"
#include "Extraction/CaptureRedaction.h"
#include "Shared/BoundedImageDecoder.h"

namespace {

std::optional<QString> requestedText(const ContentExtractor::WorkerRequest& request, std::optional<Duration> budget)
{
    switch (request.op) {
    case ContentExtractor::WorkerRequest::Op::image: return ContentExtractor::imageText(QUrl::fromLocalFile(request.path));
    case ContentExtractor::WorkerRequest::Op::pdf:
        return ContentExtractor::pdfTextInProcess(QUrl::fromLocalFile(request.path), request.ocr, budget);
    case ContentExtractor::WorkerRequest::Op::redact: break;
    }
    return std::nullopt;
}

}  // namespace

QString ContentExtractor::WorkerRequest::rawValue(Op op)
{
    switch (op) {
    case Op::pdf: return QStringLiteral("pdf");
    case Op::image: return QStringLiteral("image");
    case Op::redact: return QStringLiteral("redact");
    }
    return {};
}

std::optional<ContentExtractor::WorkerRequest::Op> ContentExtractor::WorkerRequest::opFromRawValue(const QString& raw)
{
    for (Op op : {Op::pdf, Op::image, Op::redact})
        if (rawValue(op) == raw) return op;
    return std::nullopt;
}

QByteArray ContentExtractor::WorkerRequest::toJson() const
{
    Json j = Json::object();
    j["op"] = rawValue(op);
    j["path"] = path;
    j["ocr"] = ocr;
    return JsonIO::dump(j).value_or(QByteArray());
}

std::optional<ContentExtractor::WorkerRequest> ContentExtractor::WorkerRequest::fromJson(const QByteArray& json)
{
    const std::optional<Json> j = JsonIO::parse(json);
    if (!j || !j->is_object()) return std::nullopt;
    const auto op = JsonField::string(*j, "op");
    const auto path = JsonField::string(*j, "path");
    const auto ocr = JsonField::boolean(*j, "ocr");
    if (!op.ok() || !path.ok() || !ocr.ok()) return std::nullopt;
    const std::optional<Op> known = opFromRawValue(*op.value);
    if (!known) return std::nullopt;
    return WorkerRequest{*known, *path.value, *ocr.value};
}

QByteArray ContentExtractor::WorkerResponse::toJson() const
{
    Json j = Json::object();
    j["ok"] = ok;
    if (text) j["text"] = *text;
    if (rects) {
        Json list = Json::array();
        for (const auto& rect : *rects) list.push_back(Json::array({rect[0], rect[1], rect[2], rect[3]}));
        j["rects"] = std::move(list);
    }
    return JsonIO::dump(j).value_or(QByteArrayLiteral("{\"ok\":false}"));
}

std::optional<ContentExtractor::WorkerResponse> ContentExtractor::WorkerResponse::fromJson(const QByteArray& json)
{
    const std::optional<Json> j = JsonIO::parse(json);
    if (!j || !j->is_object()) return std::nullopt;
    const auto ok = JsonField::boolean(*j, "ok");
    if (!ok.ok()) return std::nullopt;
    WorkerResponse response;
    response.ok = *ok.value;

    const auto text = JsonField::string(*j, "text");
    if (text.ok()) {
        response.text = text.value;
    } else if (text.status != JsonField::Status::missing) {
        return std::nullopt;
    }
    const auto rects = JsonField::array(*j, "rects");
    if (rects.ok()) {
        QList<std::array<double, 4>> list;
        for (const Json& inner : *rects.value) {
            if (!inner.is_array() || inner.size() != 4) continue;
            std::array<double, 4> rect{};
            bool numbers = true;
            for (std::size_t i = 0; i < 4; ++i) {
                if (!inner[i].is_number()) {
                    numbers = false;
                    break;
                }
                rect[i] = inner[i].get<double>();
            }
            if (numbers) list.append(rect);
        }
        response.rects = std::move(list);
    } else if (rects.status != JsonField::Status::missing) {
        return std::nullopt;
    }
    return response;
}

ContentExtractor::WorkerResponse ContentExtractor::executeWorkerRequest(const WorkerRequest& request,
                                                                        std::optional<Duration> recognitionBudget)
{
    if (request.op == WorkerRequest::Op::redact) {
        const std::optional<QImage> image = BoundedImageDecoder::decodeFile(request.path);
        if (!image) return WorkerResponse{false, std::nullopt, std::nullopt};
        const std::optional<QList<CaptureRedaction::Rect>> rects = CaptureRedaction::recognizeInProcess(*image);
        if (!rects) return WorkerResponse{false, std::nullopt, std::nullopt};
        return WorkerResponse{true, std::nullopt, *rects};
    }
    const std::optional<QString> text = requestedText(request, recognitionBudget);
    if (!text) return WorkerResponse{false, std::nullopt, std::nullopt};
    return WorkerResponse{true, truncated(*text, maxTextBytes), std::nullopt};
}

QString ContentExtractor::truncated(const QString& text, qsizetype maxBytes)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= maxBytes) return text;
    qsizetype cut = std::max<qsizetype>(maxBytes, 0);
    while (cut > 0 && (std::uint8_t(utf8[cut]) & 0xC0) == 0x80) --cut;
    return QString::fromUtf8(utf8.constData(), cut);
}
