// Makes the program's generated resources at build time, from a list such as
// Source/Assets/assets.txt. Each line (blank lines and lines starting with
// "#" are skipped) names one output file, its source, and for drawings the
// size in pixels and optionally a number of frames:
//
//   cancel_w128.png        cancel.svg          128x128
//   knob_64.png            knob.svg            64x64    frames=101
//   LCD7segment.ttf        /usr/share/fonts/truetype/dseg/DSEG7Classic-Regular.ttf
//
// - A source ending in ".svg" is drawn into a PNG of that size (proportions
//   kept, centred). Its root must have a viewBox.
// - With frames=N the PNG is a filmstrip: N frames of that size stacked from
//   top to bottom, frame 0 first. Inside the SVG text, "{{a..b}}" stands for a
//   number that goes from a in frame 0 to b in the last frame in equal steps
//   (for example rotate({{-135..135}} 32 32) for a knob).
// - Any other source is copied unchanged (fonts from the system's packages).
// Relative sources are found next to the list.
//
// Usage: tovrana_assetgen <list> <output folder>

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <regex>

namespace
{
using juce::Result;

/** Replaces every "{{a..b}}" by its value for this frame. */
juce::String substituteFrameValues (const juce::String& text, int frame, int numFrames)
{
    static const std::regex placeholder (R"(\{\{\s*(-?[0-9.]+)\s*\.\.\s*(-?[0-9.]+)\s*\}\})");
    const auto source = text.toStdString();
    const auto progress = numFrames > 1 ? (double) frame / (double) (numFrames - 1) : 0.0;

    std::string result;
    auto last = source.cbegin();
    for (std::sregex_iterator it (source.cbegin(), source.cend(), placeholder), end; it != end; ++it)
    {
        const auto& match = *it;
        const auto from = juce::String (match[1].str()).getDoubleValue();
        const auto to = juce::String (match[2].str()).getDoubleValue();
        result.append (last, match[0].first);
        result += juce::String (from + (to - from) * progress, 4).toStdString();
        last = match[0].second;
    }
    result.append (last, source.cend());
    return juce::String (result);
}

/** One frame of the drawing, fitted into area of g. */
Result drawFrame (juce::Graphics& g, const juce::String& svgText, juce::Rectangle<float> area)
{
    auto xml = juce::parseXML (svgText);
    if (xml == nullptr || ! xml->hasTagNameIgnoringNamespace ("svg"))
        return Result::fail ("not an SVG document");

    const auto viewBox = juce::StringArray::fromTokens (xml->getStringAttribute ("viewBox"), " ,", "");
    if (viewBox.size() != 4 || viewBox[0].getFloatValue() != 0.0f || viewBox[1].getFloatValue() != 0.0f)
        return Result::fail ("the SVG needs a viewBox \"0 0 width height\"");

    const auto width = viewBox[2].getFloatValue();
    const auto height = viewBox[3].getFloatValue();
    if (! (width > 0.0f && height > 0.0f))
        return Result::fail ("the SVG's viewBox is empty");

    // The drawing's own coordinates then are the viewBox's.
    xml->setAttribute ("width", juce::String (width));
    xml->setAttribute ("height", juce::String (height));

    auto drawable = juce::Drawable::createFromSVG (*xml);
    if (drawable == nullptr)
        return Result::fail ("the SVG could not be read");

    drawable->draw (g, 1.0f,
                    juce::RectanglePlacement (juce::RectanglePlacement::centred)
                        .getTransformToFit ({ 0.0f, 0.0f, width, height }, area));
    return Result::ok();
}

Result renderPng (const juce::File& svgFile, int width, int height, int numFrames, juce::MemoryBlock& png)
{
    const auto svgText = svgFile.loadFileAsString();
    juce::Image image (juce::Image::ARGB, width, height * numFrames, true, juce::SoftwareImageType());

    {
        juce::Graphics g (image);
        for (int frame = 0; frame < numFrames; ++frame)
        {
            const auto drawn = drawFrame (g, substituteFrameValues (svgText, frame, numFrames),
                                          juce::Rectangle<int> (0, frame * height, width, height).toFloat());
            if (drawn.failed())
                return drawn;
        }
    }

    juce::MemoryOutputStream stream;
    if (! juce::PNGImageFormat().writeImageToStream (image, stream))
        return Result::fail ("the PNG could not be written");
    png = stream.getMemoryBlock();
    return Result::ok();
}

Result makeEntry (const juce::StringArray& fields, const juce::File& listFolder, const juce::File& outputFolder)
{
    const auto& outputName = fields[0];
    if (fields.size() < 2 || outputName.containsAnyOf ("/\\") || outputName.startsWith ("."))
        return Result::fail ("expected: <output name> <source> [<width>x<height>] [frames=<n>]");

    const auto source =
        juce::File::isAbsolutePath (fields[1]) ? juce::File (fields[1]) : listFolder.getChildFile (fields[1]);
    if (! source.existsAsFile())
        return Result::fail ("source not found: " + source.getFullPathName());

    juce::MemoryBlock bytes;

    if (source.hasFileExtension ("svg"))
    {
        const auto size = fields[2];
        const auto width = size.upToFirstOccurrenceOf ("x", false, false).getIntValue();
        const auto height = size.fromFirstOccurrenceOf ("x", false, false).getIntValue();
        if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
            return Result::fail ("a drawing needs its size, such as 128x128");

        auto frames = 1;
        if (fields[3].startsWith ("frames="))
            frames = fields[3].fromFirstOccurrenceOf ("=", false, false).getIntValue();
        if (frames < 1 || frames > 1000 || (juce::int64) height * frames > 65536)
            return Result::fail ("frames must be 1 to 1000, and the strip at most 65536 pixels high");

        const auto rendered = renderPng (source, width, height, frames, bytes);
        if (rendered.failed())
            return rendered;
    }
    else if (! source.loadFileAsData (bytes))
    {
        return Result::fail ("could not read " + source.getFullPathName());
    }

    const auto target = outputFolder.getChildFile (outputName);
    if (! target.replaceWithData (bytes.getData(), bytes.getSize()))
        return Result::fail ("could not write " + target.getFullPathName());
    return Result::ok();
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: tovrana_assetgen <list> <output folder>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto list = cwd.getChildFile (argv[1]);
    const auto outputFolder = cwd.getChildFile (argv[2]);

    if (! outputFolder.createDirectory())
    {
        std::cerr << "tovrana_assetgen: cannot create " << outputFolder.getFullPathName() << "\n";
        return 1;
    }

    juce::StringArray lines;
    lines.addLines (list.loadFileAsString());
    if (lines.isEmpty())
    {
        std::cerr << "tovrana_assetgen: " << list.getFullPathName() << " is missing or empty\n";
        return 1;
    }

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto line = lines[i].trim();
        if (line.isEmpty() || line.startsWithChar ('#'))
            continue;

        auto fields = juce::StringArray::fromTokens (line, " \t", "");
        fields.removeEmptyStrings();

        const auto made = makeEntry (fields, list.getParentDirectory(), outputFolder);
        if (made.failed())
        {
            std::cerr << list.getFullPathName() << ":" << (i + 1) << ": " << made.getErrorMessage() << "\n";
            return 1;
        }
    }

    return 0;
}
