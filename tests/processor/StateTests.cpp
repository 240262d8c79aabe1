/*
 * Checks how the processor saves its state into a block of bytes and restores from one, including
 * blocks that are damaged or hostile. A block comes either from getStateInformation or from text
 * wrapped by a helper, goes into setStateInformation, and the outcome is read back through the
 * parameter tree. Cases that must be refused or ignored compare against values held before the
 * call, so they need a known starting point first. Later tests follow the preset name and category
 * through the same path.
 */
#include "support/DeclaringXml.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using orvane::test::ProcessorHarness;

namespace
{
// Takes a snapshot in the fixed order of parameterIdsInOrder, so two snapshots can be compared
// element by element with ==. The comparison is exact, and a NaN in either list makes it fail,
// since NaN equals nothing. The pointer is dereferenced unchecked: getRawParameterValue gives null
// for an unknown id, so each listed id must exist in the tree.
std::vector<float> allValues(OrvaneAudioProcessor& processor)
{
    std::vector<float> values;
    for (const char* id : orvane::parameterIdsInOrder())
        values.push_back(processor.getParameterTree().getRawParameterValue(id)->load());
    return values;
}

// Two real parameters followed by an id the tests treat as unknown: the tests that load this text
// successfully expect depth to arrive although "no_such" is there.
const char* const someParams = "<OrvaneState><PARAM id=\"depth\" value=\"72\"/><PARAM id=\"live_mode\" value=\"1\"/>"
                               "<PARAM id=\"no_such\" value=\"5\"/></OrvaneState>";
} // namespace

TEST(State, BinaryLayoutIsMagicLengthXmlAndZero)
{
    OrvaneAudioProcessor processor;
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    // The 9 is the fixed cost of a block: 4 bytes of magic, 4 of length and 1 closing zero. ASSERT
    // stops the test here, because the reads below index into the block and subtract 9 from its
    // size.
    ASSERT_GT(block.getSize(), 9u);
    const auto* bytes = static_cast<const char*>(block.getData());
    EXPECT_EQ(std::string(bytes, 4), "VC2!");
    // The stored length counts the XML text alone, without header or closing zero: a block of 1009
    // bytes must store 1000.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), (juce::uint32)(block.getSize() - 9));
    EXPECT_EQ(bytes[block.getSize() - 1], 0);
    // No size is passed, so the text is read from just after the header up to the zero byte.
    const juce::String text = juce::String::fromUTF8(bytes + 8);
    EXPECT_TRUE(text.startsWith("<?xml")) << text;
    EXPECT_TRUE(text.contains("<OrvaneState>")) << text;
    // The closing quote is left out of the pattern, so further digits may follow; a value written
    // as "1.1" would not match.
    EXPECT_TRUE(text.contains("<PARAM id=\"guide_6_q\" value=\"1.09999")) << text;
    EXPECT_FALSE(text.containsChar('\n')) << "single-line form";
}

TEST(State, RoundTripIntoAFreshInstance)
{
    ProcessorHarness source;
    // Mixes continuous values, switches and a numbered shape, so that the trip through text is
    // tried on different kinds of parameter.
    const std::pair<const char*, float> edits[] = {
        {"depth", 61.3f},        {"max_cut", 30.0f},          {"attack", 0.5f},
        {"live_mode", 1.0f},     {"sidechain_monitor", 1.0f}, {"guide_2_active", 0.0f},
        {"guide_4_shape", 6.0f}, {"guide_6_freq", 15000.0f},  {"guide_1_gain", -7.5f},
        {"guide_3_q", 4.2f},     {"output", -3.0f},           {"bypass", 1.0f},
    };
    for (const auto& [id, value] : edits)
        source.setParameter(id, value);

    juce::MemoryBlock block;
    source.processor.getStateInformation(block);
    OrvaneAudioProcessor restored;
    restored.setStateInformation(block.getData(), (int) block.getSize());
    // Compares the full lists, not just the edited ids, so a parameter that shifts without having
    // been edited also shows up. Equality is exact: the text form must carry enough digits to give
    // back the same float.
    EXPECT_EQ(allValues(restored), allValues(source.processor));
    // The two lists would also agree if an edit had never reached the source, so one value is
    // checked against its number.
    EXPECT_FLOAT_EQ(restored.getParameterTree().getRawParameterValue("guide_4_shape")->load(), 6.0f);
}

TEST(State, AcceptsRootInAnyLetterCaseAndKeepsMissingParameters)
{
    ProcessorHarness host;
    // Set before loading because the text has no child for it; 12 must still be there afterwards.
    host.setParameter("sensitivity", 12.0f);
    // The replacement changes the opening and the closing tag alike, so the XML stays well formed
    // and the root's letter case is the one difference.
    const auto block = orvane::test::stateBlockFromText(juce::String(someParams).replace("OrvaneState", "orvanestate"));
    host.processor.setStateInformation(block.getData(), (int) block.getSize());
    auto& tree = host.processor.getParameterTree();
    EXPECT_FLOAT_EQ(tree.getRawParameterValue("depth")->load(), 72.0f);
    EXPECT_FLOAT_EQ(tree.getRawParameterValue("live_mode")->load(), 1.0f);
    EXPECT_FLOAT_EQ(tree.getRawParameterValue("sensitivity")->load(), 12.0f) << "no child: keeps its value";
}

TEST(State, ChildWithoutValueTakesTheDefault)
{
    ProcessorHarness host;
    // Moves the parameter off 160 first, so that finding 160 later can be the work of the load
    // alone. A child without a value resets its parameter, whereas a parameter with no child keeps
    // its value, as the test above shows.
    host.setParameter("release", 500.0f);
    const auto block = orvane::test::stateBlockFromText("<OrvaneState><PARAM id=\"release\"/></OrvaneState>");
    host.processor.setStateInformation(block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ(host.processor.getParameterTree().getRawParameterValue("release")->load(), 160.0f);
}

TEST(State, StoredLengthLargerThanTheBlockIsCut)
{
    ProcessorHarness host;
    auto block = orvane::test::stateBlockFromText(someParams);
    auto* bytes = static_cast<char*>(block.getData());
    juce::ByteOrder::littleEndianInt(bytes + 4); // keep the layout explicit
    // This is 4294967280 as unsigned and -16 as a signed int, so it exercises both a length far
    // beyond the block and one that turns negative when converted. The load must still succeed
    // with the text that is really there.
    const juce::uint32 huge = 0xfffffff0u;
    std::memcpy(bytes + 4, &huge, 4);
    host.processor.setStateInformation(block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ(host.processor.getParameterTree().getRawParameterValue("depth")->load(), 72.0f);
}

TEST(State, RejectedBlocksChangeNothing)
{
    const auto valid = orvane::test::stateBlockFromText(someParams);
    // One block that must be refused, with a label that names it when the check fails.
    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", juce::MemoryBlock()});
    // Exactly the header: the magic is right and the length still promises text, but no text
    // follows.
    cases.push_back({"eight bytes", juce::MemoryBlock(valid.getData(), 8)});
    cases.push_back({"wrong magic", orvane::test::stateBlockFromText(someParams, 0x12345678)});
    cases.push_back({"not xml", orvane::test::stateBlockFromText("this is not xml <<<")});
    // Well formed and holding a real parameter, so the root's name is the sole reason to refuse
    // it.
    cases.push_back({"foreign root", orvane::test::stateBlockFromText(
                                         "<OtherPlugin><PARAM id=\"depth\" value=\"72\"/></OtherPlugin>")});
    cases.push_back({"zero length", orvane::test::stateBlockFromText("")});

    for (const auto& c : cases)
    {
        // A new harness per case keeps the effect of one block from hiding or causing a failure in
        // the next.
        ProcessorHarness host;
        const auto before = allValues(host.processor);
        host.processor.setStateInformation(c.block.getData(), (int) c.block.getSize());
        EXPECT_EQ(allValues(host.processor), before) << c.what;
    }
}

// Host data is only read as text when it is valid UTF-8 (JUCE's parser assumes it and otherwise
// reads past the end of the text), has no processing instruction after its declaration (JUCE's
// parser never returns from one followed by text inside an element) and declares no document type
// or entities (JUCE's parser expands nested entities until the stack overflows). All found by fuzzing.
TEST(State, OnlyValidUtf8TextWithoutDeclarationsOrLaterProcessingInstructionsIsRead)
{
    // Takes a std::string so that bytes which are not valid UTF-8 reach the block unchanged.
    const auto rawBlock = [](const std::string& text)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out(block, false);
        // writeInt stores the low byte first, so this goes out as 56 43 32 21 in hex, the "VC2!"
        // expected by the first test.
        out.writeInt(0x21324356);
        // Counts bytes, not characters, and leaves out the closing zero, matching the layout of a
        // saved block.
        out.writeInt((int) text.size());
        out.write(text.data(), text.size());
        out.writeByte(0);
        return block;
    };
    const struct
    {
        const char* what;
        std::string text;
        // True if depth must become 72. False covers both a block refused as a whole and one where
        // just the child's value is not used.
        bool applied;
    } cases[] = {
        {"ends inside a 4-byte sequence in a quote", "<OrvaneState><PARAM id=\"depth\" value=\"72\xf0", false},
        {"3-byte lead without continuation",
         "<OrvaneState><PARAM id=\"depth\" value=\"72\"/><X a=\"\xe2\x07\"/></OrvaneState>", false},
        {"stray continuation byte", "<OrvaneState \x80><PARAM id=\"depth\" value=\"72\"/></OrvaneState>", false},
        {"processing instruction and text inside the root",
         "<OrvaneState><PARAM id=\"depth\" value=\"72\"/><?pi?>text</OrvaneState>", false},
        // JUCE's number parser overflows on it (undefined behaviour): the child counts as missing.
        // Its tree would read the first value and save the last: not the same state again.
        {"repeated attribute", "<OrvaneState><PARAM id=\"depth\" value=\"72\" value=\"10\"/></OrvaneState>", false},
        {"exponent of many digits", "<OrvaneState><PARAM id=\"depth\" value=\"7.2e4294967297\"/></OrvaneState>", false},
        {"valid non-ASCII text",
         "<OrvaneState presetName=\"W\xc3\xa4rme \xe2\x82\xac\"><PARAM id=\"depth\" value=\"72\"/></OrvaneState>",
         true},
        {"byte-order mark", "\xef\xbb\xbf<OrvaneState><PARAM id=\"depth\" value=\"72\"/></OrvaneState>", true},
        {"the 64-byte crash", "<!DOCTYPE x [<!ENTITY a \"&&a;\">]><OrvaneState a=\"&a;\"/>", false},
        {"comment before the root", "<!-- c --><OrvaneState><PARAM id=\"depth\" value=\"72\"/></OrvaneState>", true},
    };
    const auto check = [&rawBlock](const char* what, const std::string& text, bool applied)
    {
        ProcessorHarness host;
        // 30 differs from the 72 and the 10 found in the texts, so an unchanged depth cannot be
        // mistaken for a value that was read.
        host.setParameter("depth", 30.0f);
        const auto block = rawBlock(text);
        host.processor.setStateInformation(block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ(host.processor.getParameterTree().getRawParameterValue("depth")->load(),
                        applied ? 72.0f : 30.0f)
            << what;
    };
    for (const auto& c : cases)
        check(c.what, c.text, c.applied);
    // Each of these would be applied (or crash the host) if its declaration were read.
    for (const auto& c : orvane::test::declaringXmlAround("OrvaneState", "", "<PARAM id=\"depth\" value=\"72\"/>"))
        check(c.what, c.bytes, false);
}

TEST(State, PresetPropertiesOnTheRootTravelWithTheState)
{
    ProcessorHarness host;
    const auto block =
        orvane::test::stateBlockFromText("<OrvaneState presetName=\"Vocal Air\" presetCategory=\"Vocals\">"
                                         "<PARAM id=\"depth\" value=\"40\"/></OrvaneState>");
    host.processor.setStateInformation(block.getData(), (int) block.getSize());
    // Saving and loading again makes the properties cross two loads and one save: from the text
    // into the first tree, out into a block, and into a second processor.
    juce::MemoryBlock saved;
    host.processor.getStateInformation(saved);
    OrvaneAudioProcessor restored;
    restored.setStateInformation(saved.getData(), (int) saved.getSize());
    EXPECT_EQ(restored.getParameterTree().state.getProperty("presetName").toString(), "Vocal Air");
    EXPECT_EQ(restored.getParameterTree().state.getProperty("presetCategory").toString(), "Vocals");
}

// The preset the settings came from is kept with the state, over whatever a user preset load left
// on the tree; a state from before it was kept (no name) loads as ever and names none.
TEST(State, ThePresetNameIsKeptWithTheStateAndOlderStatesStillLoad)
{
    // One way for a preset name to reach the saved state. The identities list the category first,
    // then the name.
    struct Case
    {
        const char* what;
        juce::String rootAttributes;
        OrvaneAudioProcessor::PresetIdentity identitySet; // by the editor before saving; empty: none
        OrvaneAudioProcessor::PresetIdentity expected;
    };
    const Case cases[] = {
        {"no name, as states were before", "", {}, {}},
        {"the name a user preset left on the tree",
         "presetName=\"Vocal Air\" presetCategory=\"Mine\"",
         {},
         {"Mine", "Vocal Air"}},
        {"a factory preset loaded after it",
         "presetName=\"Vocal Air\" presetCategory=\"Mine\"",
         {"Drums", "Tom Resonance"},
         {"Drums", "Tom Resonance"}},
        {"a name padded with spaces", "presetName=\" Warm \" presetCategory=\" Strings \"", {}, {"Strings", "Warm"}},
    };
    for (const auto& c : cases)
    {
        ProcessorHarness host;
        const auto block = orvane::test::stateBlockFromText("<OrvaneState " + c.rootAttributes +
                                                            "><PARAM id=\"depth\" value=\"40\"/></OrvaneState>");
        // The count must rise by exactly one for an accepted block, and the end of this test
        // checks that a refused one leaves it alone.
        const auto restoresBefore = host.processor.getRestoredStateCount();
        host.processor.setStateInformation(block.getData(), (int) block.getSize());
        EXPECT_EQ(host.processor.getRestoredStateCount(), restoresBefore + 1) << c.what;
        EXPECT_FLOAT_EQ(host.processor.getParameterTree().getRawParameterValue("depth")->load(), 40.0f) << c.what;
        // Done after the load, so the identity set here has to win over the name the root
        // attributes brought in.
        if (c.identitySet.name.isNotEmpty())
            host.processor.setPresetIdentity(c.identitySet);

        juce::MemoryBlock saved;
        host.processor.getStateInformation(saved);
        OrvaneAudioProcessor restored;
        restored.setStateInformation(saved.getData(), (int) saved.getSize());
        // Asked of the second processor, so the name must have travelled in the saved block. The
        // padded case expects " Warm " to come back as "Warm".
        EXPECT_EQ(restored.getPresetIdentity().name, c.expected.name) << c.what;
        EXPECT_EQ(restored.getPresetIdentity().category, c.expected.category) << c.what;
        EXPECT_FLOAT_EQ(restored.getParameterTree().getRawParameterValue("depth")->load(), 40.0f) << c.what;
    }

    // A rejected block changes neither the settings nor the name.
    ProcessorHarness host;
    host.processor.setPresetIdentity({"Drums", "Tom Resonance"});
    const auto count = host.processor.getRestoredStateCount();
    // Carries a preset name of its own, so a name taken from a refused block would replace "Tom
    // Resonance" and be noticed.
    const auto foreign = orvane::test::stateBlockFromText("<OtherPlugin presetName=\"X\"/>");
    host.processor.setStateInformation(foreign.getData(), (int) foreign.getSize());
    EXPECT_EQ(host.processor.getPresetIdentity().name, "Tom Resonance");
    EXPECT_EQ(host.processor.getRestoredStateCount(), count);
}

TEST(State, NonFiniteValuesAreIgnored)
{
    ProcessorHarness host;
    host.setParameter("depth", 44.0f);
    host.setParameter("mix", 70.0f);
    // Two unusable values stand before a good one: release must still become 300, which shows that
    // values are skipped one by one and the block is not dropped. Unlike a child with no value, a
    // non-finite one leaves the parameter as it was, not at its default.
    const auto block =
        orvane::test::stateBlockFromText("<OrvaneState><PARAM id=\"depth\" value=\"nan\"/>"
                                         "<PARAM id=\"mix\" value=\"inf\"/><PARAM id=\"release\" value=\"300\"/>"
                                         "</OrvaneState>");
    host.processor.setStateInformation(block.getData(), (int) block.getSize());
    auto& tree = host.processor.getParameterTree();
    EXPECT_FLOAT_EQ(tree.getRawParameterValue("depth")->load(), 44.0f);
    EXPECT_FLOAT_EQ(tree.getRawParameterValue("mix")->load(), 70.0f);
    EXPECT_FLOAT_EQ(tree.getRawParameterValue("release")->load(), 300.0f);
    // Sweeps the whole list, in case a bad value ended up in a parameter other than the two named.
    for (const char* id : orvane::parameterIdsInOrder())
        EXPECT_TRUE(std::isfinite(tree.getRawParameterValue(id)->load())) << id;
}
