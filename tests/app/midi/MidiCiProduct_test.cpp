// The MIDI-CI product's resources as an initiator reads them through the dispatcher: the fixed texts, the
// set list as program list, the edited layer as channel list, the parameters of its instrument, and the
// folding and escaping that keep every body valid JSON.
#include "tests/app/midi/MidiCiProductTestSupport.h"

#include "core/program/FxSlotDetector.h"

#include <gtest/gtest.h>

namespace {

using namespace orvane::testsupport;
using Product = MIDI_CI_OrvaneProduct;

// Header text compared as an exact string. A ProgramList reply also carries a totalCount, so its
// header is spelled out where it is checked.
const std::string kOk = "{\"status\":200}";

// Folding works on decoded characters, not bytes. A valid sequence gives at most one output
// character, while each byte of a malformed one gives its own underscore. Control characters below
// 32 are dropped, but 127 passes through.
TEST(MidiCiProductText, FoldToAsciiFollowsItsTable) {
    // The numbers beside the rows are decoded code points. For example C3 A9 gives (3 << 6) | 41 =
    // 233, which the table lacks, so it becomes an underscore. A curly quote folds to a plain one,
    // so folded text still has to be escaped before it goes into JSON.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Plain text 123 ~", "Plain text 123 ~"},
        {"back\\slash", "back/slash"},
        {"tab\there\nline\x7f", "tabhereline\x7f"},
        {"caf\xc3\xa9", "caf_"},                               // 233: not in the table
        {"\xe2\x80\x9cquoted\xe2\x80\x9d", "\"quoted\""},      // 8220, 8221
        {"it\xe2\x80\x99s", "it's"},                           // 8217
        {"\xe2\x82\xac \xe2\x80\xa6", "E &"},                  // 8364, 8230
        {"\xc3\xb1\xc3\xa7\xc2\xae\xc2\xbe\xc3\x97", "A_<Y "}, // 241, 231 (none), 174, 190, 215
        {"\xc2\x80\xc2\x9f\xc3\xbe", "Cfu"},                   // 128, 159, 254
        {"\xff\xc3", "__"},                                    // malformed bytes, one character each
        {"\xe2\x80", "__"},                                    // a sequence cut short
        {"\x80\xc0\xaf", "___"},                               // a lone continuation, an overlong form
        {"\xf0\x9f\x8e\xb9!", "_!"},                           // outside the table and the BMP
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(Product::FoldToAscii(in), out) << in;
    }
}

// Escaping, unlike folding, loses nothing from well-formed text. Quote and backslash get a
// backslash, control characters below 32 become four-digit escapes (a newline too, with no short
// form), and characters above 127 become UTF-16 escapes.
TEST(MidiCiProductText, EscapeJsonTextLeavesOnlySevenBitText) {
    // The euro row is split into two literals because a hex escape takes as many hex digits as
    // follow, and the 1 would join it. The surrogate pair for U+1F3B9 comes from 1F3B9 - 10000 =
    // F3B9 (hex): the upper ten bits 3C give D83C, the lower ten bits 3B9 give DFB9.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\"b\\c", "a\\\"b\\\\c"},
        {std::string("x\x01y\n\x7f", 5), "x\\u0001y\\u000a\x7f"},
        {"caf\xc3\xa9", "caf\\u00e9"}, // U+00E9
        {"\xe2\x82\xac"
         "1",
         "\\u20ac1"},                           // U+20AC
        {"\xf0\x9f\x8e\xb9", "\\ud83c\\udfb9"}, // U+1F3B9: a surrogate pair
        {"\xff\xc3", "\\ufffd\\ufffd"},         // malformed bytes, one replacement each
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(Product::EscapeJsonText(text), escaped) << text;
        // A JSON reader gives the text back (malformed bytes as U+FFFD).
        picojson::value value;
        // picojson returns an empty string on success. This is an ASSERT because the typed read
        // below needs a parsed string.
        ASSERT_EQ(picojson::parse(value, "\"" + escaped + "\""), "") << escaped;
        // The malformed row cannot round-trip: its two bytes come back as two U+FFFD characters,
        // not as the bytes that went in.
        if (text != "\xff\xc3") {
            EXPECT_EQ(value.get<std::string>(), text);
        }
    }
}

// Whole texts are compared, so key order and even the space after "schema": are part of what is
// fixed. A change to a literal in the product has to be matched here character for character.
TEST(MidiCiProduct, FixedTextsAreExactAndUnknownNamesAreNotFound) {
    ProductRig rig;
    const auto [header, list] = rig.get("{\"resource\":\"ResourceList\"}");
    EXPECT_EQ(header, kOk);
    EXPECT_EQ(
        list,
        "[{\"resource\":\"DeviceInfo\"},{\"resource\":\"ChannelList\",\"canSubscribe\":true},{\"resource\":"
        "\"ProgramList\",\"canSubscribe\":true},{\"resource\":\"JSONSchema\"},{\"resource\":\"X-"
        "ParameterList\",\"canSet\":\"none\",\"canSubscribe\":true,\"schema\": {\"title\":\"Parameter "
        "List\",\"type\":\"object\",\"$ref\":\"midi+jsonschema://parameterListSchema\"}},{\"resource\":\"X-"
        "ProgramEdit\",\"canSet\":\"none\",\"canSubscribe\":true,\"schema\": {\"title\":\"Program "
        "Edit\",\"type\":\"object\",\"$ref\":\"midi+jsonschema://programEditSchema\"}}]");

    // The resId is the last part of the midi+jsonschema reference that ResourceList gives for
    // X-ParameterList, so the two texts have to agree on the name.
    EXPECT_EQ(rig.get("{\"resource\":\"JSONSchema\",\"resId\":\"parameterListSchema\"}"),
              std::make_pair(
                  kOk, std::string("{\"type\":\"array\",\"items\":{\"type\":\"object\",\"properties\":{"
                                   "\"name\":{\"title\":\"Parameter "
                                   "Name\",\"description\":\"Parameter "
                                   "Name\",\"type\":\"string\"},\"controlcc\":{\"title\":\"Control "
                                   "CC\",\"description\":\"CC number to control this "
                                   "parameter\",\"type\":\"integer\",\"minimum\":0,\"maximum\":127},"
                                   "\"default\":{\"title\":\"Default "
                                   "Value\",\"description\":\"Default value for this "
                                   "parameter\",\"type\":\"integer\",\"minimum\":0,\"maximum\":127}}}}")));
    EXPECT_EQ(rig.get("{\"resource\":\"JSONSchema\",\"resId\":\"programEditSchema\"}"),
              std::make_pair(
                  kOk, std::string(
                           "{\"type\":\"object\",\"properties\":{\"currentValues\":{\"type\":\"array\","
                           "\"items\":{\"type\":"
                           "\"object\",\"properties\":{\"name\":{\"title\":\"Parameter "
                           "Name\",\"description\":\"Parameter "
                           "Name\",\"type\":\"string\"},\"value\":{\"title\":\"Current Value (Control Change "
                           "value)\",\"description\":\"Current "
                           "Value\",\"type\":\"integer\",\"minimum\":0,\"maximum\":127},\"displayValue\":{"
                           "\"title\":\"Display "
                           "Value\",\"description\":\"Current Value displayed on the UI (actual "
                           "value)\",\"type\":\"string\"},\"displayUnit\":{\"title\":\"Display "
                           "Unit\",\"description\":\"Unit "
                           "text for this parameter\",\"type\":\"string\"}}}}}}")));
    // An unknown name is answered with status 404 and an empty body. Matching is exact: a capital
    // P in the schema id, a missing resId and an all-lowercase resource name each miss.
    const std::pair<std::string, std::string> notFound{"{\"status\":404}", ""};
    EXPECT_EQ(rig.get("{\"resource\":\"JSONSchema\",\"resId\":\"ParameterListSchema\"}"), notFound);
    EXPECT_EQ(rig.get("{\"resource\":\"JSONSchema\"}"), notFound);
    EXPECT_EQ(rig.get("{\"resource\":\"Foo\"}"), notFound);
    EXPECT_EQ(rig.get("{\"resource\":\"resourcelist\"}"), notFound);
}

TEST(MidiCiProduct, DeviceInfoReportsTheIdentityUnlessTheManufacturerIsZero) {
    ProductRig rig;
    // The three bytes of the manufacturer id and the other numbers come from the device identity,
    // the texts from the device description. Both are held by the rig's device manager.
    EXPECT_EQ(
        rig.get("{\"resource\":\"DeviceInfo\"}").second,
        "{\"manufacturerId\":[125,0,0],\"manufacturer\":\"Orvane\",\"familyId\":[1,0],\"family\":\"VESK "
        "Orvane\",\"modelId\":[1,0],\"model\":\"Orvane\",\"versionId\":[2,0,0,0],\"version\":\"2.3.1\"}");
    // With a default-made identity the resource is still known: the status stays 200 and only the
    // body is empty, which differs from the 404 with an empty body for an unknown name.
    rig.devices.SetIdentity(MidiCi::DeviceIdentity{});
    EXPECT_EQ(rig.get("{\"resource\":\"DeviceInfo\"}"), std::make_pair(kOk, std::string()));
}

// Paging changes only the body. The totalCount in the header stays the length of the whole set
// list, so an initiator can tell from any page how many entries there are.
TEST(MidiCiProduct, ProgramListPagesThroughTheSetList) {
    ProductRig rig;
    struct Case {
        int songs;
        std::string request;
        std::string body;
    };
    // The last number of bankPC is the song's position counted from 0, while the title numbers
    // count from 1.
    const std::string a = "{\"title\":\"Song 1\",\"bankPC\":[0,0,0]}";
    const std::string b = "{\"title\":\"Song 2\",\"bankPC\":[0,0,1]}";
    const std::string c = "{\"title\":\"Song 3\",\"bankPC\":[0,0,2]}";
    // A negative offset counts as 0, an offset past the end gives an empty array, and a limit of 0
    // means no limit. With offset -4 and limit 2 the page starts at the first song and holds songs
    // 1 and 2; with offset 2 and limit 10 it stops at the end and holds song 3 alone.
    const std::vector<Case> cases = {
        {0, "", "[]"},
        {3, ",\"offset\":1,\"limit\":1", "[" + b + "]"},
        {3, ",\"offset\":5", "[]"},
        {3, "", "[" + a + "," + b + "," + c + "]"},
        {3, ",\"limit\":0", "[" + a + "," + b + "," + c + "]"},
        {3, ",\"offset\":-4,\"limit\":2", "[" + a + "," + b + "]"},
        {3, ",\"offset\":2,\"limit\":10", "[" + c + "]"},
    };
    for (const Case& test : cases) {
        // addSongs appends, so the list is emptied before each case; otherwise the songs of
        // earlier cases would add to the count.
        rig.app.songs.clear();
        rig.app.addSongs(test.songs);
        // The list is built from the snapshot's songs, so a change in the app shows in replies
        // only after a refresh.
        rig.product.RefreshSnapshot();
        const auto [header, body] = rig.get("{\"resource\":\"ProgramList\"" + test.request + "}");
        EXPECT_EQ(header, "{\"status\":200,\"totalCount\":" + std::to_string(test.songs) + "}")
            << test.request;
        EXPECT_EQ(body, test.body) << test.request;
    }
}

TEST(MidiCiProduct, ChannelListDescribesTheEditedLayer) {
    ProductRig rig;
    rig.app.addSongs(3);
    rig.app.songs[2].programNames[0] = "Grand Piano";
    rig.app.currentSong = 2;
    rig.product.RefreshSnapshot();
    const std::string links =
        "\"links\":[{\"resource\":\"ProgramList\",\"resId\":\"setlist\",\"title\":\"Live\"},"
        "{\"resource\":\"X-ParameterList\"},{\"resource\":\"X-ProgramEdit\"}]}]";
    // Song index 2 appears as "3." in the title and as 2 in bankPC. The program name is the one
    // the song stores for layer 0, and that layer is shown on channel 1.
    EXPECT_EQ(rig.get("{\"resource\":\"ChannelList\"}"),
              std::make_pair(kOk, "[{\"title\":\"VESK Orvane\",\"channel\":1,\"programTitle\":\"3.Grand "
                                  "Piano\",\"bankPC\":[0,0,2]," +
                                      links));

    // The second layer: its channel and the program the song stores for it.
    rig.product.SetCurrentLayer(1);
    rig.product.RefreshSnapshot();
    EXPECT_NE(rig.get("{\"resource\":\"ChannelList\"}")
                  .second.find("\"channel\":2,\"programTitle\":\"3.Strings 3\""),
              std::string::npos);

    // A layer following the global channel: omni and anything odd read as 1, a channel as itself.
    for (const auto& [global, shown] : std::vector<std::pair<int, int>>{{0, 1}, {5, 5}, {17, 1}}) {
        // A stored layer channel of 17 stands for the global channel. With global 5 the reply
        // shows 5; with 0 or 17 it shows 1.
        rig.app.layerChannels[1] = 17;
        rig.app.globalChannel = global;
        rig.product.RefreshSnapshot();
        EXPECT_NE(rig.get("{\"resource\":\"ChannelList\"}")
                      .second.find("\"channel\":" + std::to_string(shown) + ","),
                  std::string::npos)
            << global;
    }

    // No current song.
    rig.app.currentSong = -1;
    // A missing set list title becomes an empty string in the link, so the link keeps its shape.
    rig.app.setListTitle.reset();
    rig.product.RefreshSnapshot();
    // The search text runs from the title straight into the links, so it also proves that no
    // bankPC is sent without a current song.
    EXPECT_NE(rig.get("{\"resource\":\"ChannelList\"}")
                  .second.find("\"programTitle\":\"-\",\"links\":[{\"resource\":\"ProgramList\",\"resId\":"
                               "\"setlist\",\"title\":\"\"}"),
              std::string::npos);

    // Songs beyond the program numbers (the second layer still edited): the title, but no bank and program
    // that could not select them.
    rig.app.addSongs(200);
    // The program number is 7 bits wide, so index 127 is the last with a bankPC. Index 128 shows
    // "129.Strings 129" and goes straight on to the links.
    for (const auto& [song, bankPc] :
         std::vector<std::pair<int, std::string>>{{127, "\"bankPC\":[0,0,127],"}, {128, ""}}) {
        rig.app.currentSong = song;
        rig.product.RefreshSnapshot();
        EXPECT_NE(rig.get("{\"resource\":\"ChannelList\"}")
                      .second.find("\"programTitle\":\"" + std::to_string(song + 1) + ".Strings " +
                                   std::to_string(song + 1) + "\"," + bankPc + "\"links\""),
                  std::string::npos)
            << song;
    }
    // The same limit holds in ProgramList: a page that straddles it has bankPC on song 128 and
    // only a title on song 129.
    EXPECT_EQ(rig.get("{\"resource\":\"ProgramList\",\"offset\":127,\"limit\":2}").second,
              "[{\"title\":\"Song 128\",\"bankPC\":[0,0,127]},{\"title\":\"Song 129\"}]");
}

TEST(MidiCiProduct, PianoParametersFollowTheDefaultCcTable) {
    ProductRig rig;
    // The knob layer supplies names and values, while setInstrument below selects the instrument
    // for the layer. Parameter numbers count from 1, so parameter 1 is the first entry, EQ Low.
    auto& knobs = rig.app.addKnobLayer(0, BramelInstrumentAPiano, pianoKnobs());
    knobs.SetParameter(1, 0.75f);
    // Effect values do not come from the knob layer. They are read from the plugin's parameters,
    // keyed here by the plugin and the edit slot that FxSlotDetector gives.
    rig.app.pluginParameters[{FakeMidiCiApp::pluginOf(0, BramelInstrumentAPiano),
                              vesk::uilayer::FxSlotDetector::GetFxEditSlot(0, 1)}] = 0.5f;
    rig.app.setInstrument(0, BramelInstrumentAPiano);
    rig.product.RefreshSnapshot();

    // The instrument's six named knobs come first, in knob order, then the four effect entries.
    // The default is separate from the current value: EQ Low lists 64 here although its knob
    // stands at 0.75.
    EXPECT_EQ(
        rig.get("{\"resource\":\"X-ParameterList\"}").second,
        "[{\"name\":\"EQ Low\",\"controlcc\":100,\"default\":64},{\"name\":\"EQ Mid\",\"controlcc\":101,"
        "\"default\":64},{\"name\":\"EQ High\",\"controlcc\":102,\"default\":64},{\"name\":\"Release\","
        "\"controlcc\":72,\"default\":31},{\"name\":\"Damper\",\"controlcc\":71,\"default\":63},{\"name\":"
        "\"Output\",\"controlcc\":11,\"default\":127},{\"name\":\"Mod Fx Edit "
        "1\",\"controlcc\":12,\"default\":"
        "64},{\"name\":\"Mod Fx Edit 2\",\"controlcc\":13,\"default\":64},{\"name\":\"Ambi Fx Edit 1\","
        "\"controlcc\":16,\"default\":64},{\"name\":\"Ambi Fx Edit 2\",\"controlcc\":17,\"default\":64}]");
    const std::string edit = rig.get("{\"resource\":\"X-ProgramEdit\"}").second;
    // rfind with position 0 can match only at the very start, so this checks the opening of the
    // body. The value is 0.75 * 127 = 95.25, cut to 95, and 0.75 on a scale from -10 to 10 reads
    // 5.0.
    EXPECT_EQ(edit.rfind("{\"currentValues\":[{\"name\":\"EQ Low\",\"value\":95,\"displayValue\":\"5.0\","
                         "\"displayUnit\":\"\"},",
                         0),
              0u)
        << edit;
    // The sent value and the displayed one are scaled differently: 0.5 * 127 = 63.5 is cut to 63,
    // while the display reads 64.
    EXPECT_NE(
        edit.find("{\"name\":\"Mod Fx Edit 1\",\"value\":63,\"displayValue\":\"64\",\"displayUnit\":\"\"}"),
        std::string::npos)
        << edit;

    // Without an instrument only the four effect entries remain, at 0.
    rig.app.withProgramLayers = false;
    rig.product.RefreshSnapshot();
    EXPECT_EQ(
        rig.get("{\"resource\":\"X-ParameterList\"}").second,
        "[{\"name\":\"Mod Fx Edit 1\",\"controlcc\":12,\"default\":64},{\"name\":\"Mod Fx Edit 2\","
        "\"controlcc\":13,\"default\":64},{\"name\":\"Ambi Fx Edit 1\",\"controlcc\":16,\"default\":64},"
        "{\"name\":\"Ambi Fx Edit 2\",\"controlcc\":17,\"default\":64}]");
    // An id of -1 means that the layer has no instrument plugin.
    EXPECT_EQ(rig.product.GetCurrentInstrumentPluginId(), -1);
}

// The current layer decides which instrument and program the queries return. No snapshot refresh
// is needed between the changes and the queries here.
TEST(MidiCiProduct, InstrumentQueriesFindTheLayersTrack) {
    ProductRig rig;
    rig.app.setInstrument(0, BramelInstrumentOrgan);
    rig.app.setInstrument(1, BramelInstrumentVA);
    EXPECT_EQ(rig.product.GetCurrentInstrumentName(), "BramelOrgan");
    EXPECT_EQ(rig.product.GetCurrentInstrumentPluginId(), FakeMidiCiApp::pluginOf(0, BramelInstrumentOrgan));
    rig.product.SetCurrentLayer(1);
    EXPECT_EQ(rig.product.GetCurrentInstrumentPluginId(), FakeMidiCiApp::pluginOf(1, BramelInstrumentVA));
    EXPECT_EQ(rig.product.GetLayerProgramDescriptor().ProgramName, "Prog 11");
    // A layer with no instrument gives empty texts for both the name and the program.
    rig.product.SetCurrentLayer(2);
    EXPECT_EQ(rig.product.GetCurrentInstrumentName(), "");
    EXPECT_EQ(rig.product.GetLayerProgramDescriptor().ProgramName, "");
    // Looking up a plugin goes by its id and does not use the current layer: layer 2, which has no
    // instrument, is current here, and 105 is still found. The id -1 gives an empty optional.
    EXPECT_FALSE(rig.product.FindInstrumentPlugin(-1).has_value());
    EXPECT_EQ(rig.product.FindInstrumentPlugin(105)->name, "BramelVA");
    // Fewer tracks than the layer's index needs: none.
    rig.product.SetCurrentLayer(1);
    // The second layer's track lies beyond the first seven, so cutting the count has to end in -1
    // rather than in a read past the tracks.
    rig.app.trackCount = 7;
    EXPECT_EQ(rig.product.GetCurrentInstrumentPluginId(), -1);
}

// The shown text depends on instrument type, knob number and value together. The same 0.5 reads
// "5.0", "On", "C", "C-2" or "64" depending on the knob.
TEST(MidiCiProduct, DisplayValuesPerInstrument) {
    struct Case {
        int type, knob;
        float value;
        const char* text;
    };
    // The rows sit on the edges where the text changes. A switch turns on at exactly 0.5, Stereo
    // begins at exactly 0.75, but the pickup letter changes only above 0.5, so 0.5 is still C and
    // 0.51 is D. A full effect value reads 127, not 128, and a knob without a format gives "-".
    const std::vector<Case> cases = {
        {0, 1, 0.75f, "5.0"},
        {0, 1, 0.0f, "-10.0"},
        {0, 6, 0.0f, "0.0"},
        {0, 6, 1.0f, "10.0"},
        {0, 6, 126.0f / 128.0f, "9.9"},
        {0, 7, 0.5f, "-"},
        {1, 5, 0.74f, "Mono"},
        {1, 5, 0.75f, "Stereo"},
        {1, 5, 0.0f, "Off"},
        {1, 1, 0.5f, "On"},
        {1, 8, 0.49f, "Off"},
        {1, 9, 0.5f, "5.0"},
        {2, 8, 0.5f, "C"},
        {2, 8, 0.51f, "D"},
        {2, 9, 1.0f, "B"},
        {2, 3, 0.0f, "Off"},
        {3, 3, 0.5f, "C-2"},
        {3, 1, 1.0f, "Fast"},
        {4, 7, 0.5f, "5.0"},
        {5, 9, 1.0f, "10.0"},
        {5, 10, 1.0f, "-"},
        {6, 2, 0.5f, "64"},
        {6, 2, 1.0f, "127"},
        {7, 1, 0.5f, "-"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDisplayValue(c.type, c.knob, c.value), c.text)
            << c.type << "/" << c.knob << "/" << c.value;
    }
}

// Each letter of the variation name sets one pickup. "Pickup DB" puts CD on D and AB on B, both
// with value 127; "Pickup CA" gives C and A, both with value 0.
TEST(MidiCiProduct, ClavPickupsReadTheLoadedVariation) {
    ProductRig rig;
    rig.app.addKnobLayer(0, BramelInstrumentClav, numberedKnobs());
    for (const auto& [variation, value, cd, ab] :
         std::vector<std::tuple<std::string, int, std::string, std::string>>{{"Pickup CA", 0, "C", "A"},
                                                                             {"Pickup DB", 127, "D", "B"}}) {
        // The variation is loaded before the refresh because X-ProgramEdit reports the state that
        // the refresh took.
        rig.app.layers[0]->loadClavVariation(variation);
        rig.product.RefreshSnapshot();
        const std::string edit = rig.get("{\"resource\":\"X-ProgramEdit\"}").second;
        const std::string v = std::to_string(value);
        EXPECT_NE(edit.find("{\"name\":\"Pickup CD\",\"value\":" + v + ",\"displayValue\":\"" + cd + "\""),
                  std::string::npos)
            << edit;
        EXPECT_NE(edit.find("{\"name\":\"Pickup AB\",\"value\":" + v + ",\"displayValue\":\"" + ab + "\""),
                  std::string::npos)
            << edit;
    }
}

TEST(MidiCiProduct, AMissingTableLabelListsTheKnobWithoutCc) {
    ProductRig rig;
    rig.app.addKnobLayer(0, BramelInstrumentVA, numberedKnobs());
    rig.app.setInstrument(0, BramelInstrumentVA);
    // A reference into the fake app's own table, so the erase below changes what the next refresh
    // reads.
    auto& rows =
        *rig.app.ccTable["BramelMidiSettingsVA"].getIf<orvane::platform::foundation::PropertyValue::Array>();
    // Only the row whose Name is the string "Edit 3" goes. The type is checked first because getIf
    // gives null for a value of another type.
    std::erase_if(rows, [](const auto& row) {
        const auto* entry = row.template getIf<orvane::platform::foundation::PropertyValue::Dictionary>();
        return entry->at("Name").template getIf<std::string>() &&
               *entry->at("Name").template getIf<std::string>() == "Edit 3";
    });
    rig.product.RefreshSnapshot();
    const auto& entries = rig.product.Snapshot()->parameters;
    // Nine knobs and four effect entries: a knob that has lost its table row keeps its place. The
    // count is asserted because fixed positions are read below.
    ASSERT_EQ(entries.size(), 9u + 4u);
    // Positions count from 0 and knob indexes from 1, so the third entry is knob 3. Its neighbour
    // still has a controller, which shows that the loss stays with the one knob.
    EXPECT_EQ(entries[2].knobIndex, 3);
    EXPECT_EQ(entries[2].controlCc, -1);
    EXPECT_NE(entries[1].controlCc, -1);
    // The list leaves "controlcc" out rather than send -1, which its schema does not allow.
    EXPECT_NE(
        rig.get("{\"resource\":\"X-ParameterList\"}").second.find("{\"name\":\"Edit 3\",\"default\":0}"),
        std::string::npos);
    // The assignable knobs are named by the variation's library (none here: "Edit <n>").
    EXPECT_EQ(entries[0].name, "Edit 1");
    // The ninth knob is not one of the assignable ones and keeps its own name.
    EXPECT_EQ(entries[8].name, "Knob 9");
}

TEST(MidiCiProduct, EveryBodyIsValidJsonWhateverTheNames) {
    ProductRig rig;
    // The literal is split after the control characters because c, a and f are hex digits and
    // would be read as part of the escape before them. Together the pieces cover quote, backslash,
    // control characters, a two-byte letter and curly quotes.
    const std::string awkward = std::string("Q\"uote\\back\x01\x1f"
                                            "caf\xc3\xa9 \xe2\x80\x9cX\xe2\x80\x9d");
    rig.app.addSongs(3, awkward);
    rig.app.songs[1].programNames[0] = awkward;
    rig.app.currentSong = 1;
    rig.app.setListTitle = awkward;
    auto knobs = pianoKnobs();
    for (auto& knob : knobs) {
        // A knob without a name stays without one; a prefix would turn it into a named knob.
        if (!knob.name.empty())
            knob.name = awkward + knob.name;
    }
    auto& layer = rig.app.addKnobLayer(0, BramelInstrumentAPiano, knobs);
    rig.app.setInstrument(0, BramelInstrumentAPiano);
    MidiCiDeviceDescription texts = rig.devices.Description();
    texts.manufacturer = texts.family = texts.model = texts.version = awkward;
    rig.devices.SetDescription(texts);
    rig.product.RefreshSnapshot();
    // Every message leaves as 7-bit data (the rig's Get checks each chunk) and each body is strict JSON.
    for (const char* resource :
         {"ResourceList", "DeviceInfo", "ChannelList", "ProgramList", "X-ParameterList", "X-ProgramEdit"}) {
        const auto [header, body] = rig.get(std::string("{\"resource\":\"") + resource + "\"}");
        // jsonError gives an empty string for valid JSON, so a failure prints the parser's message
        // together with the resource.
        EXPECT_EQ(jsonError(header), "") << resource;
        EXPECT_EQ(jsonError(body), "") << resource;
    }
    picojson::value info;
    ASSERT_EQ(picojson::parse(info, rig.get("{\"resource\":\"DeviceInfo\"}").second), "");
    // Device texts are escaped but not folded, so the parsed model equals the input, control
    // characters included.
    EXPECT_EQ(info.get("model").get<std::string>(), awkward);
    // So do the subscription replies, notifications and partial updates.
    const std::uint32_t initiator = 0x0111111;
    // These are the four resources that ResourceList marks with canSubscribe.
    for (const char* resource : {"ChannelList", "ProgramList", "X-ParameterList", "X-ProgramEdit"}) {
        rig.handle(MidiCi::kSubscription, initiator,
                   std::string("{\"command\":\"start\",\"resource\":\"") + resource + "\"}");
    }
    rig.notifications.post(BramelProgramViewControllerNotificationLayerChanged, nullptr,
                           {{"currentLayer", 0}});
    for (float value : {0.25f, 0.5f, 0.75f}) { // the first posts take the program and the knobs as they are
        // Time moves on by one second (the argument is in nanoseconds) before each post, and the
        // knob takes a new value each round, so there is a change to report.
        rig.scheduler.Advance(1'000'000'000);
        layer.SetParameter(1, value);
        rig.notifications.post("BramelEventPluginParameterUpdated");
    }
    std::size_t partials = 0;
    for (const auto& sent : rig.connections.sent) {
        EXPECT_TRUE(sevenBit(sent.bytes));
        MidiCiReplyToGetPropertyDataPayload read;
        // The parser takes the message without its leading 0xF0, hence the pointer one further on
        // and the size one less.
        ASSERT_TRUE(ParsePropertyExchangeMessage(sent.bytes.data() + 1, sent.bytes.size() - 1, read));
        EXPECT_EQ(jsonError(read.headerData), "");
        // Some messages carry only a header, and an empty body is not JSON, so it is skipped.
        if (!read.propertyData.empty()) {
            EXPECT_EQ(jsonError(read.propertyData), "");
        }
        // The comparison adds 0 or 1, counting messages whose header mentions "partial". The count
        // checked below shows that partial updates really were among the messages examined.
        partials += read.headerData.find("partial") != std::string::npos;
    }
    EXPECT_GE(partials, 2u);
    for (const char* id : {"parameterListSchema", "programEditSchema"}) {
        EXPECT_EQ(
            jsonError(rig.get(std::string("{\"resource\":\"JSONSchema\",\"resId\":\"") + id + "\"}").second),
            "");
    }
    // The names survive as text: folded where the resource folds, else as written.
    picojson::value list;
    ASSERT_EQ(picojson::parse(list, rig.get("{\"resource\":\"X-ParameterList\"}").second), "");
    EXPECT_EQ(list.get(0).get("name").get<std::string>(), awkward + "EQ Low");
    picojson::value songs;
    ASSERT_EQ(picojson::parse(songs, rig.get("{\"resource\":\"ProgramList\"}").second), "");
    // Program titles are folded before they are escaped: the backslash becomes a slash, the two
    // control characters vanish, the accented letter becomes an underscore and the curly quotes
    // become plain ones. The final 1 is the song number.
    EXPECT_EQ(songs.get(0).get("title").get<std::string>(), "Q\"uote/backcaf_ \"X\"1");
}

// A body too large for one message is sent as numbered chunks. Joined in order, they must give
// exactly the body built in one piece.
TEST(MidiCiProduct, ALongSetListSplitsIntoChunksThatRebuildTheList) {
    ProductRig rig;
    rig.app.addSongs(2000, "A fairly long song title number ");
    rig.product.RefreshSnapshot();
    const auto replies =
        rig.handle(MidiCi::kInquiryGetPropertyData, 0x0111111, "{\"resource\":\"ProgramList\"}");
    // An offset and limit of -1 ask for the whole list, as does a request that names neither.
    const std::string body = Product::ProgramListBody(*rig.product.Snapshot()->songs, -1, -1);
    ASSERT_GT(body.size(), 65536u);
    // The first chunk shares its space with the header, 32 characters here, so it holds that much
    // less of the body.
    const std::size_t firstData =
        MidiCi::kMaxChunkData - std::string("{\"status\":200,\"totalCount\":2000}").size();
    // One first chunk plus the rest divided by the chunk size, rounded up: adding the size less
    // one makes a single leftover byte count as a further chunk.
    ASSERT_EQ(replies.size(),
              1 + (body.size() - firstData + MidiCi::kMaxChunkData - 1) / MidiCi::kMaxChunkData);
    std::string data;
    for (std::size_t i = 0; i < replies.size(); ++i) {
        MidiCiReplyToGetPropertyDataPayload read;
        ASSERT_TRUE(ParsePropertyExchangeMessage(replies[i].data() + 1, replies[i].size() - 1, read));
        ASSERT_LE(replies[i].size(), MidiCi::kMaxChunkMessageBytes);
        // Chunk numbers start at 1 and travel as two 7-bit bytes, low byte first: 130 arrives as 2
        // and 1, and 2 | 1 << 7 is 130.
        EXPECT_EQ(read.chunkNumber[0] | read.chunkNumber[1] << 7, i + 1);
        EXPECT_EQ(read.numberOfChunks[0] | read.numberOfChunks[1] << 7, replies.size());
        data += read.propertyData;
    }
    EXPECT_EQ(data, body);
    picojson::value list;
    ASSERT_EQ(picojson::parse(list, data), "");
    EXPECT_EQ(list.get<picojson::array>().size(), 2000u);
}

// The model compares the knobs with its cache on each poll and reports the first difference by
// position. Other differences wait for later polls, so two changed knobs take two polls.
TEST(MidiCiProduct, ChangesAreReportedOneEntryPerPoll) {
    ProductRig rig;
    auto& knobs = rig.app.addKnobLayer(0, BramelInstrumentAPiano, pianoKnobs());
    rig.app.setInstrument(0, BramelInstrumentAPiano);
    MIDI_CI_ParameterModel& model = *rig.product.ParameterModel();
    std::vector<MidiCiSubscriptionUpdate> updates;
    EXPECT_TRUE(model.CollectChanges(updates)); // takes the piano as its cache
    EXPECT_TRUE(updates.empty());

    // The later position is changed first on purpose: the reports below come in order of position,
    // not in order of change.
    knobs.SetParameter(6, 1.0f); // position 5
    knobs.SetParameter(2, 0.5f); // position 1
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_TRUE(model.CollectChanges(updates));
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_FALSE(updates[0].full);
    EXPECT_EQ(updates[0].subscribeId, "param");
    // Paths use the position from 0. Values are JSON text, so the display string carries its own
    // quotes. 0.5 * 127 = 63.5 is cut to 63, and the middle of the -10 to 10 scale reads 0.0.
    EXPECT_EQ(updates[0].pairs,
              (Pairs{{"currentValues/1/value", "63"}, {"currentValues/1/displayValue", "\"0.0\""}}));
    updates.clear();
    EXPECT_TRUE(model.CollectChanges(updates));
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].pairs,
              (Pairs{{"currentValues/5/value", "127"}, {"currentValues/5/displayValue", "\"10.0\""}}));
    updates.clear();
    EXPECT_TRUE(model.CollectChanges(updates));
    EXPECT_TRUE(updates.empty());

    // Another instrument: the cache is replaced and nothing is reported.
    rig.app.addKnobLayer(0, BramelInstrumentEPiano, numberedKnobs());
    rig.app.setInstrument(0, BramelInstrumentEPiano);
    // The knob moves before the new instrument is first polled, so the new cache already holds 0.5
    // and there is no difference to report.
    rig.app.knobLayers[{0, "BramelEPiano"}].layer->SetParameter(9, 0.5f);
    EXPECT_TRUE(model.CollectChanges(updates));
    EXPECT_TRUE(updates.empty());
    // No instrument at all.
    rig.app.withProgramLayers = false;
    // False means there is no instrument to compare, unlike true with an empty list, which means
    // that nothing was reported.
    EXPECT_FALSE(model.CollectChanges(updates));
}

} // namespace
