#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <regex>

// The engine builds and runs without a screen: nothing under source/engine may include a header
// of the response graph or the editor, directly or by a relative path.
TEST (EngineLayering, IncludesNothingFromTheGraphOrTheEditor)
{
    const auto sourceRoot = juce::File (QUARL_TEST_SOURCE_DIR).getSiblingFile ("source");
    const auto engineFolder = sourceRoot.getChildFile ("engine");
    ASSERT_TRUE (engineFolder.isDirectory()) << engineFolder.getFullPathName();

    const std::regex include (R"(^\s*#\s*include\s*["<]([^">]+)[">])");
    int filesRead = 0;

    for (const auto& file : engineFolder.findChildFiles (juce::File::findFiles, true, "*.h;*.cpp;*.hpp;*.inl"))
    {
        ++filesRead;
        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());

        for (int i = 0; i < lines.size(); ++i)
        {
            std::smatch match;
            const auto line = lines[i].toStdString();

            if (! std::regex_search (line, match, include))
                continue;

            // Resolve the path as the compiler would: against the file's folder, then the source root.
            const auto path = juce::String (match[1].str());
            for (const auto& base : { file.getParentDirectory(), sourceRoot })
            {
                const auto target = base.getChildFile (path);

                for (const auto* forbidden : { "graph", "editor" })
                    EXPECT_FALSE (target.isAChildOf (sourceRoot.getChildFile (forbidden)))
                        << file.getRelativePathFrom (sourceRoot) << ":" << (i + 1) << " includes " << path;
            }
        }
    }

    EXPECT_GT (filesRead, 10) << "the engine's sources were not found";
}
