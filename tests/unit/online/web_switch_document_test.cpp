// The remote web switch's reading of the downloaded document: only a JSON object whose
// member, named exactly, holds a JSON boolean counts; any other body, however hostile, is false.
#include "app/online/HideWeb.h"

#include <gtest/gtest.h>

#include <string>

TEST(WebSwitchDocumentTest, OnlyABooleanMemberOfAnObjectCounts)
{
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    const std::string deepMember = R"({"IsOpen": true, "x": )" + std::string(100, '[') + std::string(100, ']') + "}";
    const std::string huge = std::string(2 * 1024 * 1024, ' ') + R"({"IsOpen": true})";
    const std::string withNul = std::string("{\"IsOpen\": true}\0", 17);
    struct Case {
        std::string body;
        bool open;
    } cases[] = {
        {R"({"IsOpen": true})", true},
        {R"({"IsOpen":false})", false},
        {" \r\n\t{ \"IsOpen\" : true } \n", true},
        {R"({"Title": "Moonvale", "Other": [1, {"IsOpen": false}], "IsOpen": true})", true},
        {R"({"IsOpen": false, "IsOpen": true})", true}, // the reader keeps the last duplicate
        {R"({"IsOpen": "true"})", false},
        {R"({"IsOpen": 1})", false},
        {R"({"IsOpen": null})", false},
        {R"({"IsOpen": [true]})", false},
        {R"({"isOpen": true})", false},
        {R"({"ISOPEN": true})", false},
        {R"({"IsOpen ": true})", false},
        {R"({})", false},
        {"", false},
        {"true", false},
        {R"([{"IsOpen": true}])", false},
        {R"("{\"IsOpen\": true}")", false},
        {R"({"IsOpen": true)", false},
        {R"({"IsOpen": true} trailing)", false},
        {R"({'IsOpen': true})", false},
        {"\xEF\xBB\xBF{\"IsOpen\": true}", false}, // a byte-order mark is not JSON
        {"{\"IsOpen\": true, \"n\": \"\xC3\x28\"}", false}, // invalid UTF-8
        {std::string("\x00\x01\xFF\xFE\x89PNG\r\n", 10), false},
        {withNul, false},
        {deep, false},
        {deepMember, false}, // deeper than the document can need
        {huge, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 60));
        EXPECT_EQ(HideWeb::JsonParserBoolean(c.body, "IsOpen"), c.open);
    }
    EXPECT_TRUE(HideWeb::JsonParserBoolean(R"({"Other": true})", "Other")) << "the key is the caller's";
}
