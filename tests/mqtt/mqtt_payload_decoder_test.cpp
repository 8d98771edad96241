#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "mqtt/broker_address.h"
#include "mqtt/mqtt_payload_decoder.h"
#include "tests/doubles/item_text.h"

namespace {

using Ignored = MqttPayloadDecoder::Ignored;
using Lines = std::vector<std::string>;

// A message as a test sends it: the topic, the payload, when (ms from the first), retained.
struct Sent {
    std::string topic;
    std::string payload;
    int at = 0;
    bool retained = false;
};

// What one decoder makes of messages in turn: an item's text, "ignored N" for what is not.
Lines Decoded(const std::vector<Sent>& messages) {
    MqttPayloadDecoder decoder("quorvel/here/key");
    const auto start = std::chrono::steady_clock::time_point();
    Lines out;
    for (const Sent& sent : messages) {
        const auto decoded = decoder.Decode(sent.topic, sent.payload, sent.retained,
                                            start + std::chrono::milliseconds(sent.at));
        out.push_back(decoded.event
                          ? ItemText(*decoded.event) +
                                (decoded.event->releases ? " (releases)" : "")
                          : "ignored " + std::to_string(static_cast<int>(decoded.ignored)));
    }
    return out;
}

std::string IgnoredText(Ignored ignored) {
    return "ignored " + std::to_string(static_cast<int>(ignored));
}

Sent Tasmota(const std::string& inner, int at = 0) {
    return {"tele/ir/RESULT", R"({"Time":"2024-01-01T10:00:00","IrReceived":{)" + inner + "}}", at};
}

TEST(MqttPayloadDecoder, ReadsEachBridgeAndQuorvelAndText) {
    const std::string big(MqttPayloadDecoder::LargestPayload + 1, ' ');
    const struct {
        const char* name;
        std::vector<Sent> messages;
        Lines decoded;
    } cases[] = {
        {"Tasmota, with the fields seen in the field",
         {Tasmota(R"("Protocol":"NEC","Bits":32,"Data":"0x20DF10EF","DataLSB":"0x04FB08F7",)"
                  R"("Repeat":0,"RawData":[9000,4500],"IRHVAC":{"Vendor":"LG"})")},
         {"down NEC_20DF10EF"}},
        {"Tasmota's decimal Data, OpenMQTTGateway with and without hex: one name",
         {Tasmota(R"("Protocol":"NEC","Bits":32,"Data":551489775)", 0),
          {"home/gw/IRtoMQTT",
           R"({"value":551489775,"protocol_name":"NEC","bits":32,"hex":"0x20DF10EF"})", 1000},
          {"home/gw/IRtoMQTT", R"({"value":16716015,"protocol_name":"NEC","bits":32})", 2000},
          Tasmota(R"("Protocol":"NEC","Bits":32,"Data":"0x00FF10EF")", 3000)},
         {"down NEC_20DF10EF", "down NEC_20DF10EF", "down NEC_00FF10EF", "down NEC_00FF10EF"}},
        {"Tasmota's Hash for an unknown protocol",
         {Tasmota(R"("Protocol":"UNKNOWN","Bits":23,"Hash":"0xA32AB931")")},
         {"down UNKNOWN_A32AB931"}},
        {"Tasmota's Repeat, then the 250 ms rule, and a pause",
         {Tasmota(R"("Protocol":"SONY","Bits":12,"Data":"0xA90","Repeat":0)", 0),
          Tasmota(R"("Protocol":"SONY","Bits":12,"Data":"0xA90","Repeat":1)", 45),
          Tasmota(R"("Protocol":"SONY","Bits":12,"Data":"0xA90","Repeat":0)", 295),
          Tasmota(R"("Protocol":"SONY","Bits":12,"Data":"0xA90","Repeat":0)", 546)},
         {"down SONY_A90", "held SONY_A90", "held SONY_A90", "down SONY_A90"}},
        {"NEC repeat frames repeat the last key, 0 bits or all ones, within a second",
         {Tasmota(R"("Protocol":"NEC","Bits":0,"Data":"0x0")", 0),
          Tasmota(R"("Protocol":"NEC","Bits":32,"Data":"0x20DF40BF")", 100),
          Tasmota(R"("Protocol":"NEC","Bits":0,"Data":"0xFFFFFFFFFFFFFFFF")", 208),
          {"home/gw/IRtoMQTT", R"({"value":4294967295,"protocol_name":"NEC","bits":32})", 316},
          {"home/gw/IRtoMQTT", R"({"value":4294967295,"protocol_name":"NEC","bits":32})", 2000}},
         {IgnoredText(Ignored::NoKeyBefore), "down NEC_20DF40BF", "held NEC_20DF40BF",
          "held NEC_20DF40BF", IgnoredText(Ignored::NoKeyBefore)}},
        {"another Quorvel's keys, as their sources named them",
         {{"quorvel/den/key", R"({"key":"24","action":"press","remote":"","source":"serial"})"},
          {"quorvel/den/key",
           R"({"key":"KEY_OK","action":"repeat","remote":"tv","source":"lircd"})"},
          {"quorvel/den/key",
           R"({"key":"KEY_VOLUMEUP","action":"release","remote":"","source":"input"})"},
          {"quorvel/den/key", R"({"key":"scan:0x800f0410","action":"press"})"}},
         {"down 24", "held KEY_OK@tv", "up KEY_VOLUMEUP (releases)", "down scan:0x800f0410"}},
        {"plain text is the key's name",
         {{"esphome/ir", "KEY_NEXT\n", 0},
          {"esphome/ir", "KEY_NEXT", 100},
          {"esphome/ir", "my code", 400}},
         {"down KEY_NEXT", "held KEY_NEXT", "down my code"}},
        {"ignored: own, retained, empty, oversized, malformed, wrong shapes",
         {{"quorvel/here/key", R"({"key":"24","action":"press"})"},
          {"tele/ir/RESULT", R"({"IrReceived":{"Protocol":"NEC","Bits":32,"Data":"0x20DF10EF"}})",
           0, true},
          {"tele/ir/RESULT", " \r\n"},
          {"tele/ir/RESULT", "{" + big + "}"},
          {"tele/ir/RESULT", R"({"IrReceived":)"},
          {"tele/ir/RESULT", "KEY\x01"},
          {"tele/ir/RESULT", std::string(65, 'K')},
          {"tele/ir/RESULT", R"({"POWER":"ON"})"},
          {"tele/ir/RESULT", "[1,2]"},
          {"tele/ir/RESULT", R"({"IrReceived":"NEC"})"},
          {"tele/ir/RESULT", R"({"IrReceived":{"Bits":32,"Data":"0x1"}})"},
          {"tele/ir/RESULT", R"({"IrReceived":{"Protocol":"RC5","Bits":12,"Data":"0xZZ"}})"},
          {"tele/ir/RESULT", R"({"IrReceived":{"Protocol":"RC5","Bits":-1,"Data":"0x1"}})"},
          {"home/gw/IRtoMQTT", R"({"value":-5,"protocol_name":"NEC","bits":32})"},
          {"home/gw/IRtoMQTT", R"({"value":5})"},
          {"quorvel/den/key", R"({"key":"24","action":"tap"})"},
          {"quorvel/den/key", R"({"key":"300","action":"press"})"},
          {"quorvel/den/key", R"({"key":"24","action":"press","remote":7})"}},
         {IgnoredText(Ignored::Own), IgnoredText(Ignored::Retained), IgnoredText(Ignored::Empty),
          IgnoredText(Ignored::TooLarge), IgnoredText(Ignored::Malformed),
          IgnoredText(Ignored::Malformed), IgnoredText(Ignored::Malformed),
          IgnoredText(Ignored::WrongShape), IgnoredText(Ignored::WrongShape),
          IgnoredText(Ignored::WrongShape), IgnoredText(Ignored::WrongShape),
          IgnoredText(Ignored::WrongShape), IgnoredText(Ignored::WrongShape),
          IgnoredText(Ignored::WrongShape), IgnoredText(Ignored::WrongShape),
          IgnoredText(Ignored::WrongShape), IgnoredText(Ignored::WrongShape),
          IgnoredText(Ignored::WrongShape)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Decoded(c.messages), c.decoded) << c.name;
    }
}

TEST(BrokerAddress, ReadsTheUrlOrSaysWhyNot) {
    const struct {
        const char* url;
        const char* read;  // Text() and the user, or the start of why not
    } cases[] = {
        {"mqtt://broker.lan", "mqtt://broker.lan:1883"},
        {"mqtts://alice@broker.lan", "mqtts://broker.lan:8883 alice"},
        {"mqtt://10.0.0.2:1884/", "mqtt://10.0.0.2:1884"},
        {"mqtt://bob@[fd00::1]:1885", "mqtt://[fd00::1]:1885 bob"},
        {"http://broker.lan", "'http://broker.lan' is no broker's address"},
        {"mqtt://alice:secret@broker.lan", "'mqtt://alice:secret@broker.lan' holds a password"},
        {"mqtt://broker.lan:0", "'mqtt://broker.lan:0' has no port"},
        {"mqtt://broker.lan:99999", "'mqtt://broker.lan:99999' has no port"},
        {"mqtt://", "'mqtt://' names no host"},
        {"mqtt://[broker]", "'mqtt://[broker]' has no IPv6"},
    };
    for (const auto& c : cases) {
        std::string why;
        const auto address = BrokerAddress::Parse(c.url, why);
        const std::string read =
            address ? address->Text() + (address->user.empty() ? "" : " " + address->user) : why;
        EXPECT_EQ(read.substr(0, std::string(c.read).size()), c.read) << c.url;
    }
}

}  // namespace
