/*
 * Gives each settings test a private settings file. SetUp points the storage options at a fresh
 * temporary folder and attaches the properties holder to Settings. TearDown detaches it before
 * closing the files and deleting the folder.
 */
#pragma once

#include "core/Settings.h"
#include <gtest/gtest.h>

/** A settings file of its own in a temporary folder, attached for the test's duration. */
class SettingsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("plexa2-settings");
        folder.createDirectory();
        properties.setStorageParameters (optionsFor (folder));
        Settings::attachPropertiesHolder (&properties);
    }

    void TearDown() override
    {
        Settings::attachPropertiesHolder (nullptr);
        properties.closeFiles();
        folder.deleteRecursively();
    }

public:
    static juce::PropertiesFile::Options optionsFor (const juce::File& dir)
    {
        auto options = Settings::getStorageOptions();
        options.folderName = dir.getFullPathName();
        return options;
    }

protected:
    juce::File folder;
    juce::ApplicationProperties properties;
};
