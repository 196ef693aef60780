/*
 * Builds the EPUB container for one topic. TBookWriter reads the topic once, fixing its base page,
 * title, creator and language, turns the posts into numbered XHTML content files, and derives the
 * package document and the navigation from that same file list. WriteEpub hands every piece to
 * TEpubZip in the order the format needs, and the zip's Finish streams the archive out and reports
 * the first failure. WriteEpubWithPictures fetches and freezes the pictures first, so the manifest
 * and the posts agree on which pictures are embedded.
 */
#include "export/epub/epub_book.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <vector>

#include "export/epub/epub_address.h"
#include "export/epub/epub_zip.h"
#include "markup/post_markup.h"
#include "markup/post_xhtml.h"
#include "text/text_hygiene.h"

namespace {

using TSink = std::function<void(std::string_view)>;

// XML namespace names the EPUB format fixes: readers match them letter for letter to know the
// documents. They are names, not addresses: nothing is ever fetched from them.
constexpr std::string_view kXhtmlNamespace = "http://www.w3.org/1999/xhtml";
constexpr std::string_view kOpsNamespace = "http://www.idpf.org/2007/ops";
constexpr std::string_view kOpfNamespace = "http://www.idpf.org/2007/opf";
constexpr std::string_view kDublinCoreNamespace = "http://purl.org/dc/elements/1.1/";

// The language of a book whose page declares none: the site's own.
constexpr std::string_view kDefaultLanguage = "zh";
// Folder of the publication's files inside the container.
constexpr std::string_view kFolder = "EPUB/";

// The rootfile path must match where WriteEpub stores the package, kFolder followed by
// package.opf, since readers follow it to find the book.
constexpr std::string_view kContainer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
    "  <rootfiles>\n"
    "    <rootfile full-path=\"EPUB/package.opf\" media-type=\"application/oebps-package+xml\"/>\n"
    "  </rootfiles>\n"
    "</container>\n";

// Reads on e-ink and on phones alike: the reader's own font and size, nothing of fixed width.
constexpr std::string_view kStylesheet =
    "body { margin: 0 0.5em; line-height: 1.5; }\n"
    "h1.title { font-size: 1.4em; margin: 0.5em 0; }\n"
    "p.starter { margin: 0 0 1.5em; }\n"
    "div.post { margin: 0 0 1.5em; }\n"
    "p.caption { font-weight: bold; margin: 1em 0 0.5em; }\n"
    "span.block { display: block; }\n"
    "img { max-width: 100%; height: auto; }\n"
    "pre { white-space: pre-wrap; }\n"
    "blockquote { margin: 0.5em 1em; padding-left: 0.5em; border-left: 0.2em solid #888; }\n"
    "table { border-collapse: collapse; }\n"
    "td, th { border: 0.1em solid #888; padding: 0.2em; }\n";

// When the time cannot be converted or its year falls outside 1900 to 9999 (tm_year 0 to 8099),
// the epoch is given instead, so the text always has four year digits and the same seconds always
// give the same text.
std::string Iso8601(std::int64_t seconds) {
    const std::time_t moment = static_cast<std::time_t>(seconds);
    std::tm utc{};
    if (gmtime_r(&moment, &utc) == nullptr || utc.tm_year < 0 || utc.tm_year > 8099) {
        return "1970-01-01T00:00:00Z";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

// Shared head of every XHTML file, the navigation included; the stylesheet href is relative
// because style.css sits beside the files in kFolder.
std::string XhtmlStart(std::string_view language, std::string_view title) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n<html xmlns=\"";
    out += kXhtmlNamespace;
    out += "\" xmlns:epub=\"";
    out += kOpsNamespace;
    out += "\" xml:lang=\"";
    out += language;
    out += "\" lang=\"";
    out += language;
    out += "\">\n<head>\n<title>";
    AppendXmlText(out, title);
    out +=
        "</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/>\n"
        "</head>\n<body>\n";
    return out;
}

constexpr std::string_view kXhtmlEnd = "</body>\n</html>\n";

// "第 1–50 帖": the posts a file holds, the opening post counted first.
std::string PostRange(std::size_t first, std::size_t last) {
    std::string label = "第 " + std::to_string(first);
    if (last != first) {
        label += "\xE2\x80\x93" + std::to_string(last);
    }
    return label + " 帖";
}

// WriteEpub moves Text into the zip only after the package and the navigation have been built from
// the list.
struct TContentFile {
    std::string Name;  // inside kFolder
    std::string Label;
    std::string Text;
};

bool IsBookLink(const std::string& address) {
    for (const std::string_view scheme : {"http://", "https://", "mailto:"}) {
        if (address.size() > scheme.size() &&
            std::equal(scheme.begin(), scheme.end(), address.begin(),
                       [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b + 32 : b); })) {
            return true;
        }
    }
    return false;
}

class TBookWriter {
  public:
    // The title falls back from the topic's title to the starter's name to the first page's
    // address, and an invalid language tag falls back to kDefaultLanguage. Both callbacks resolve
    // against the same first page TopicPictureAddresses uses, so a picture's resolved address
    // finds the name it was fetched under.
    TBookWriter(const TTopicExport& topic, const TEpubPictures* pictures)
        : topic_(topic), pictures_(pictures) {
        base_ = topic.Pages.empty() ? std::string() : topic.Pages.front();
        starter_ = MarkupText(topic.StarterName);
        title_ = ReplaceControls(topic.Title.empty() ? starter_ : topic.Title);
        if (title_.empty()) {
            title_ = ReplaceControls(PercentEncodeInvalidUtf8(base_));
        }
        language_ = IsLanguageTag(topic.Language) ? topic.Language : std::string(kDefaultLanguage);
        // Addresses that resolve to nothing, or to a scheme IsBookLink refuses, come back empty.
        addresses_.Link = [this](std::string_view href) {
            const std::string address = ResolveAddress(base_, href);
            return IsBookLink(address) ? EncodeUrl(address) : std::string();
        };
        addresses_.Picture = [this](std::string_view src) {
            return pictures_ == nullptr ? std::string()
                                        : pictures_->NameOf(ResolveAddress(base_, src));
        };
    }

    // Never splits a post. A file is closed before a post that would be its 51st or bring it to
    // kMaxContentFileBytes, but a post is always added to an empty file, so an oversized post gets
    // a file of its own. Example: 120 short posts give three files labelled 1–50, 51–100 and
    // 101–120, and the title heading sits only atop the first.
    std::vector<TContentFile> ContentFiles() {
        std::vector<TContentFile> files;
        std::string body;  // the current file's posts
        std::size_t first = 1;
        std::size_t count = 0;
        // Does nothing on an empty file; otherwise names it from the count of files so far
        // (posts-0001.xhtml, posts-0002.xhtml, ...), labels it with its first and last post
        // numbers and resets the count and body for the next file.
        const auto flush = [&] {
            if (count == 0) {
                return;
            }
            TContentFile file;
            char name[32];
            std::snprintf(name, sizeof name, "posts-%04zu.xhtml", files.size() + 1);
            file.Name = name;
            file.Label = PostRange(first, first + count - 1);
            file.Text = XhtmlStart(language_, file.Label) + body + std::string(kXhtmlEnd);
            files.push_back(std::move(file));
            first += count;
            count = 0;
            body.clear();
        };
        // The head and tail bytes around a body, measured once with a five-digit label rather than
        // rebuilt for each post.
        const std::size_t frame =
            XhtmlStart(language_, PostRange(99999, 99999)).size() + kXhtmlEnd.size();
        const auto add = [&](std::string_view post, std::size_t number) {
            std::string section = Section(post, number);
            if (count > 0 && (count == kPostsPerContentFile ||
                              frame + body.size() + section.size() >= kMaxContentFileBytes)) {
                flush();
            }
            body += section;
            ++count;
        };
        body = "<h1 class=\"title\">" + XmlText(title_) + "</h1>\n";
        // The opening post is number 1 and the replies follow from 2, matching the section ids and
        // the labels.
        add(topic_.FirstPost, 1);
        for (std::size_t i = 0; i < topic_.Posts.size(); ++i) {
            add(topic_.Posts[i], i + 2);
        }
        // The opening post is always added, so the book always has at least one content file.
        flush();
        return files;
    }

    // The identifier is the UUID of the first page's address, so re-exports of a topic keep it;
    // the modified time is the fetch time. Manifest ids posts-N and picture-N follow vector order,
    // and the spine lists only the content files, in that order, so readers page through the posts
    // as numbered.
    std::string Package(const std::vector<TContentFile>& files,
                        const std::vector<TEpubPicture>& pictures) const {
        std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package xmlns=\"" +
                          std::string(kOpfNamespace) +
                          "\" version=\"3.0\" unique-identifier=\"uid\" xml:lang=\"" + language_ +
                          "\">\n  <metadata xmlns:dc=\"" + std::string(kDublinCoreNamespace) +
                          "\">\n"
                          "    <dc:identifier id=\"uid\">urn:uuid:" +
                          TopicUuid(PercentEncodeInvalidUtf8(base_)) +
                          "</dc:identifier>\n    <dc:title>" + XmlText(title_) + "</dc:title>\n";
        // dc:creator is omitted, not written empty, when the starter's name is empty.
        if (!starter_.empty()) {
            out += "    <dc:creator>" + XmlText(starter_) + "</dc:creator>\n";
        }
        out += "    <dc:language>" + language_ +
               "</dc:language>\n    <meta property=\"dcterms:modified\">" +
               Iso8601(topic_.FetchedAt) + "</meta>\n  </metadata>\n  <manifest>\n" +
               "    <item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
               "properties=\"nav\"/>\n"
               "    <item id=\"style\" href=\"style.css\" media-type=\"text/css\"/>\n";
        for (std::size_t i = 0; i < files.size(); ++i) {
            out += "    <item id=\"posts-" + std::to_string(i + 1) + "\" href=\"" + files[i].Name +
                   "\" media-type=\"application/xhtml+xml\"/>\n";
        }
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            out += "    <item id=\"picture-" + std::to_string(i + 1) + "\" href=\"" +
                   pictures[i].Name + "\" media-type=\"" + pictures[i].MediaType + "\"/>\n";
        }
        out += "  </manifest>\n  <spine>\n";
        for (std::size_t i = 0; i < files.size(); ++i) {
            out += "    <itemref idref=\"posts-" + std::to_string(i + 1) + "\"/>\n";
        }
        out += "  </spine>\n</package>\n";
        return out;
    }

    std::string Navigation(const std::vector<TContentFile>& files) const {
        std::string out = XhtmlStart(language_, title_) +
                          "<nav epub:type=\"toc\" id=\"toc\">\n<h1>" + XmlText(title_) +
                          "</h1>\n<ol>\n";
        for (const TContentFile& file : files) {
            out += "<li><a href=\"" + file.Name + "\">" + XmlText(file.Label) + "</a></li>\n";
        }
        out += "</ol>\n</nav>\n";
        out += kXhtmlEnd;
        return out;
    }

  private:
    // One post under the starter's caption, as in the window.
    std::string Section(std::string_view post, std::size_t number) const {
        // The id post-N anchors each post; the caption is escaped whole, the name included, and
        // PostToXhtml converts the body with the writer's link and picture callbacks.
        std::string out = "<div class=\"post\" id=\"post-" + std::to_string(number) +
                          "\">\n<p class=\"caption\">";
        AppendXmlText(out, "[" + starter_ + "] said : ");
        out += "</p>\n";
        out += PostToXhtml(post, addresses_);
        out += "\n</div>\n";
        return out;
    }

    const TTopicExport& topic_;
    const TEpubPictures* pictures_;
    std::string base_;
    std::string starter_;
    std::string title_;
    std::string language_;
    TXhtmlAddresses addresses_;
};

}  // namespace

// SHA-1 runs over the namespace's 16 bytes followed by the address; the first 16 of the 20 digest
// bytes, with the version and variant bits set, form the UUID, so one address always gives one
// identifier.
std::string TopicUuid(std::string_view address) {
    // The URL namespace of name-based UUIDs.
    static constexpr std::array<unsigned char, 16> kUrlNamespace = {
        0x6b, 0xa7, 0xb8, 0x11, 0x9d, 0xad, 0x11, 0xd1,
        0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
    std::string input(kUrlNamespace.begin(), kUrlNamespace.end());
    input.append(address);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha1(), nullptr);
    digest[6] = static_cast<unsigned char>((digest[6] & 0x0F) | 0x50);  // version 5
    digest[8] = static_cast<unsigned char>((digest[8] & 0x3F) | 0x80);  // the RFC variant
    std::string out;
    static constexpr char kHex[] = "0123456789abcdef";
    // 32 lowercase hex digits with dashes before bytes 4, 6, 8 and 10, giving groups of 8, 4, 4, 4
    // and 12 digits.
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out += '-';
        }
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0x0F];
    }
    return out;
}

// Zip times come from the fetch time, not the clock, so equal inputs give equal bytes.
bool WriteEpub(const TTopicExport& topic, const TEpubPictures* pictures, const TSink& write,
               std::string& error) {
    TBookWriter book(topic, pictures);
    std::vector<TContentFile> files = book.ContentFiles();
    const std::vector<TEpubPicture> embedded =
        pictures == nullptr ? std::vector<TEpubPicture>() : pictures->Embedded();
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    DosDateTime(topic.FetchedAt, dosTime, dosDate);
    TEpubZip zip(dosTime, dosDate);
    using TPacking = TEpubZip::TPacking;
    const std::string folder(kFolder);
    // mimetype must be the first entry and stored, as the EPUB container requires. Once any Add
    // fails the zip keeps the reason and refuses later entries, and that reason reaches the caller
    // through Finish.
    bool added =
        zip.Add("mimetype", std::string("application/epub+zip"), TPacking::Stored) &&
        zip.Add("META-INF/container.xml", std::string(kContainer), TPacking::Deflated) &&
        zip.Add(folder + "package.opf", book.Package(files, embedded), TPacking::Deflated) &&
        zip.Add(folder + "nav.xhtml", book.Navigation(files), TPacking::Deflated) &&
        zip.Add(folder + "style.css", std::string(kStylesheet), TPacking::Deflated);
    for (TContentFile& file : files) {
        added = added && zip.Add(folder + file.Name, std::move(file.Text), TPacking::Deflated);
    }
    for (const TEpubPicture& picture : embedded) {
        // Pictures are compressed already: stored as they are.
        added = added && zip.Add(folder + picture.Name, picture.Bytes, TPacking::Stored);
    }
    return zip.Finish(write, error);
}

// Fetches with no stop signal and freezes before writing, so the book sees a fixed set; leftOut
// counts the failed and refused pictures.
bool WriteEpubWithPictures(const TTopicExport& topic, const TPictureGetter& get, const TSink& write,
                           std::string& error, std::size_t& leftOut) {
    TEpubPictures pictures;
    pictures.Fetch(TopicPictureAddresses(topic), get);
    pictures.Freeze();
    leftOut = pictures.LeftOut().size();
    return WriteEpub(topic, &pictures, write, error);
}
