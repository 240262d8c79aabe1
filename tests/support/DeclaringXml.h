#pragma once

// Outside XML that declares a document type or entities, each built around a document the reader
// would otherwise accept. JUCE's parser expands an entity inside an entity by recursion without a
// depth limit (a stack overflow; found by fuzzing) and would read external ones, so every one of
// these must be refused before it reaches the parser, wherever outside XML comes in.

#include <string>
#include <vector>

namespace orvane::test
{
struct DeclaringXml
{
    const char* what;
    std::string bytes;
};

// rootTag with attributes and content that the reader accepts, e.g. ("OrvaneEditorSettings",
// "width=\"1000\"", ""); an accepted document is "<rootTag attributes>content</rootTag>".
inline std::vector<DeclaringXml> declaringXmlAround(const std::string& rootTag, const std::string& attributes,
                                                    const std::string& content)
{
    const auto document = [&](const std::string& extraAttribute, const std::string& extraContent)
    { return "<" + rootTag + " " + attributes + extraAttribute + ">" + content + extraContent + "</" + rootTag + ">"; };
    const std::string recursive = "<!DOCTYPE x [<!ENTITY a \"&&a;\">]>";

    std::vector<DeclaringXml> cases = {
        {"recursive entity in an attribute", recursive + document(" a=\"&a;\"", "")},
        {"recursive entity in an element's text", recursive + document("", "<T>&a;</T>")},
        {"external entity", "<!DOCTYPE x [<!ENTITY a SYSTEM \"file:///etc/passwd\">]>" + document(" a=\"&a;\"", "")},
        {"external document type", "<!DOCTYPE " + rootTag + " SYSTEM \"file:///etc/passwd\">" + document("", "")},
        {"parameter entity", "<!DOCTYPE x [<!ENTITY % a \"<!ENTITY b '&&b;'>\"> %a;]>" + document(" b=\"&b;\"", "")},
        {"entities that grow tenfold per level",
         "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>" +
             document(" a=\"&c;\"", "")},
        {"document type that declares nothing", "<!DOCTYPE " + rootTag + ">" + document("", "")},
        {"after the declaration and a comment",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- note -->" + recursive + document(" a=\"&a;\"", "")},
        {"lower case", "<!doctype x [<!entity a \"&&a;\">]>" + document(" a=\"&a;\"", "")},
        {"declaration after the root element", document("", "") + recursive},
        {"entity declaration inside the root", document("", "<!ENTITY a \"x\">")},
    };
    // The same crash in UTF-16, which is converted before reading.
    std::string utf16 = "\xff\xfe";
    for (const char c : cases.front().bytes)
        utf16 += std::string{c, '\0'};
    cases.push_back({"recursive entity in UTF-16", utf16});
    return cases;
}
} // namespace orvane::test
