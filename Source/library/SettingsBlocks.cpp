/*
 * Converts the three settings records to and from their stored block texts and compares them,
 * using one compile-time field table per record. Each method hands its record to that table, so
 * writing, reading and comparing all follow the same field list. Dynamics text must supply the
 * whole block, while delay and reverb text may cover just its start.
 */
#include "SettingsBlocks.h"

#include "library/BlockLayout.h"

namespace TV2DataSets
{
namespace
{
    using BlockLayout::field;

    // The order here is the stored byte order, so moving an entry changes what saved texts mean.
    // Reserved bytes count too: eight floats fill 32 bytes, compressorOn with reserved1 ends at
    // 36, limiterThreshold at 40, dynamicsOn with reserved2 at 44.
    constexpr auto dynamicsLayout = BlockLayout::layout (
        field<&DynamicsBlock::gateThreshold>(), field<&DynamicsBlock::gateAttack>(), field<&DynamicsBlock::gateRelease>(),
        field<&DynamicsBlock::threshold>(), field<&DynamicsBlock::ratio>(), field<&DynamicsBlock::attack>(),
        field<&DynamicsBlock::release>(), field<&DynamicsBlock::makeupGain>(), field<&DynamicsBlock::compressorOn>(),
        field<&DynamicsBlock::reserved1>(), field<&DynamicsBlock::limiterThreshold>(), field<&DynamicsBlock::dynamicsOn>(),
        field<&DynamicsBlock::reserved2>());

    constexpr auto delayLayout = BlockLayout::layout (
        field<&DelayBlock::level>(), field<&DelayBlock::time>(), field<&DelayBlock::feedback>(), field<&DelayBlock::spread>(),
        field<&DelayBlock::lowPass>(), field<&DelayBlock::highPass>(), field<&DelayBlock::drive>(),
        field<&DelayBlock::modRate>(), field<&DelayBlock::modAmount>(), field<&DelayBlock::on>(), field<&DelayBlock::sync>(),
        field<&DelayBlock::padding>());

    constexpr auto reverbLayout = BlockLayout::layout (
        field<&ReverbBlock::level>(), field<&ReverbBlock::decay>(), field<&ReverbBlock::damp>(),
        field<&ReverbBlock::diffusion>(), field<&ReverbBlock::preDelay>(), field<&ReverbBlock::size>(),
        field<&ReverbBlock::hiShelf>(), field<&ReverbBlock::loShelf>(), field<&ReverbBlock::on>(),
        field<&ReverbBlock::padding>());

    // A forgotten field stops the build here, but two swapped fields of equal size, such as attack
    // and release, still pass.
    static_assert (dynamicsLayout.size() == DynamicsBlock::numBytes);
    static_assert (delayLayout.size() == DelayBlock::numBytes);
    static_assert (reverbLayout.size() == ReverbBlock::numBytes);
} // namespace

juce::String DynamicsBlock::toText() const { return dynamicsLayout.toText (*this); }
bool DynamicsBlock::fromText (const juce::String& text) { return dynamicsLayout.readWholeText (*this, text); }
bool DynamicsBlock::operator== (const DynamicsBlock& other) const noexcept { return dynamicsLayout.same (*this, other); }

juce::String DelayBlock::toText() const { return delayLayout.toText (*this); }
// Bytes beyond a short block keep their current values: a 4-byte block replaces level alone.
bool DelayBlock::applyText (const juce::String& text) { return delayLayout.readLeadingText (*this, text); }
bool DelayBlock::operator== (const DelayBlock& other) const noexcept { return delayLayout.same (*this, other); }

juce::String ReverbBlock::toText() const { return reverbLayout.toText (*this); }
bool ReverbBlock::applyText (const juce::String& text) { return reverbLayout.readLeadingText (*this, text); }
bool ReverbBlock::operator== (const ReverbBlock& other) const noexcept { return reverbLayout.same (*this, other); }
} // namespace TV2DataSets
