// The text enumerations without extras of their own.
#pragma once

#include <array>
#include <string_view>

#include "graph/text_enum.h"

namespace calmora::graph {

// "Bottomless" marks a cluster that has or needs remote storage.
class ClusterAttribute : public TextEnum<ClusterAttribute> {
 public:
  // Shown to users in error messages, as in "bottomless is not a valid ClusterAttribute".
  static constexpr std::string_view kTypeName = "ClusterAttribute";
  // The array size must equal the number of names. Too many names do not compile, but too few
  // leave empty entries at the end, and IsValid would then accept an empty text.
  static constexpr std::array<std::string_view, 2> kNames = {"Bottomless", "DevVersion"};
  using TextEnum::TextEnum;
};
// Nothing ties a constant to kNames: its literal has to repeat a listed name exactly, or the
// constant converts to a value that IsValid refuses.
inline constexpr TextEnumConst<ClusterAttribute> ClusterAttributeBottomless{"Bottomless"};
inline constexpr TextEnumConst<ClusterAttribute> ClusterAttributeDevVersion{"DevVersion"};

// A default-constructed value holds the empty text, which is not one of the names, so it is
// invalid until something is assigned; it does not start as Public.
class CellDeployState : public TextEnum<CellDeployState> {
 public:
  static constexpr std::string_view kTypeName = "CellDeployState";
  static constexpr std::array<std::string_view, 3> kNames = {"Public", "Private", "Disabled"};
  using TextEnum::TextEnum;
};
// The enumeration is part of the constant's type, so a CellDeployState constant does not convert
// to a ReleaseChannel, even if both held the same text.
inline constexpr TextEnumConst<CellDeployState> CellDeployStatePublic{"Public"};
inline constexpr TextEnumConst<CellDeployState> CellDeployStatePrivate{"Private"};
inline constexpr TextEnumConst<CellDeployState> CellDeployStateDisabled{"Disabled"};

// Reading JSON does not check the name, so code that branches on the two channels also has to
// expect some other text or an empty one.
class ReleaseChannel : public TextEnum<ReleaseChannel> {
 public:
  static constexpr std::string_view kTypeName = "ReleaseChannel";
  // These names are lower case, unlike those of the neighbouring enumerations; "Production" is
  // refused.
  static constexpr std::array<std::string_view, 2> kNames = {"dev", "production"};
  using TextEnum::TextEnum;
};
inline constexpr TextEnumConst<ReleaseChannel> ReleaseChannelDev{"dev"};
inline constexpr TextEnumConst<ReleaseChannel> ReleaseChannelProduction{"production"};

// Adding a flag takes three matching edits: the name in kNames, the array size, and a constant
// below.
class FeatureFlagID : public TextEnum<FeatureFlagID> {
 public:
  static constexpr std::string_view kTypeName = "FeatureFlagID";
  static constexpr std::array<std::string_view, 5> kNames = {
      "BottomlessAWSPreview", "BottomlessAzurePreview", "CreditsBilling", "NightlyBuild",
      "CLIPreview"};
  using TextEnum::TextEnum;
};
// The constants view string literals, which live as long as the program, so copies of them stay
// valid anywhere.
inline constexpr TextEnumConst<FeatureFlagID> FeatureFlagIDBottomlessAWSPreview{
    "BottomlessAWSPreview"};
inline constexpr TextEnumConst<FeatureFlagID> FeatureFlagIDBottomlessAzurePreview{
    "BottomlessAzurePreview"};
inline constexpr TextEnumConst<FeatureFlagID> FeatureFlagIDCreditsBilling{"CreditsBilling"};
inline constexpr TextEnumConst<FeatureFlagID> FeatureFlagIDNightlyBuild{"NightlyBuild"};
inline constexpr TextEnumConst<FeatureFlagID> FeatureFlagIDCLIPreview{"CLIPreview"};

class InvoiceBundleSize : public TextEnum<InvoiceBundleSize> {
 public:
  static constexpr std::string_view kTypeName = "InvoiceBundleSize";
  // Listed from smallest to largest, but the class offers no ordering; code that compares sizes
  // has to work out positions itself.
  static constexpr std::array<std::string_view, 6> kNames = {"XXSmall", "XSmall", "Small",
                                                             "Medium",  "Large",  "XLarge"};
  using TextEnum::TextEnum;
};
// Comparing a value with a constant looks at the text in place and builds no temporary enumeration
// value.
inline constexpr TextEnumConst<InvoiceBundleSize> InvoiceBundleSizeXXSmall{"XXSmall"};
inline constexpr TextEnumConst<InvoiceBundleSize> InvoiceBundleSizeXSmall{"XSmall"};
inline constexpr TextEnumConst<InvoiceBundleSize> InvoiceBundleSizeSmall{"Small"};
inline constexpr TextEnumConst<InvoiceBundleSize> InvoiceBundleSizeMedium{"Medium"};
inline constexpr TextEnumConst<InvoiceBundleSize> InvoiceBundleSizeLarge{"Large"};
inline constexpr TextEnumConst<InvoiceBundleSize> InvoiceBundleSizeXLarge{"XLarge"};

class BookAccountType : public TextEnum<BookAccountType> {
 public:
  static constexpr std::string_view kTypeName = "BookAccountType";
  // INVOICE and INVOICED are separate names, one a prefix of the other; whole-text comparison
  // keeps them apart.
  static constexpr std::array<std::string_view, 10> kNames = {
      "BALANCE",  "USAGE",  "INVOICE",  "INVOICED", "PAID",
      "EMPLOYEE", "SYSTEM", "RESOURCE", "TIER",     "EDITION"};
  using TextEnum::TextEnum;
};
inline constexpr TextEnumConst<BookAccountType> BookAccountTypeBalance{"BALANCE"};
inline constexpr TextEnumConst<BookAccountType> BookAccountTypeUsage{"USAGE"};
inline constexpr TextEnumConst<BookAccountType> BookAccountTypeInvoice{"INVOICE"};
inline constexpr TextEnumConst<BookAccountType> BookAccountTypeInvoiced{"INVOICED"};
inline constexpr TextEnumConst<BookAccountType> BookAccountTypePaid{"PAID"};
inline constexpr TextEnumConst<BookAccountType> BookAccountTypeEmployee{"EMPLOYEE"};
inline constexpr TextEnumConst<BookAccountType> BookAccountTypeSystem{"SYSTEM"};
inline constexpr TextEnumConst<BookAccountType> BookAccountTypeResource{"RESOURCE"};
inline constexpr TextEnumConst<BookAccountType> BookAccountTypeTier{"TIER"};
inline constexpr TextEnumConst<BookAccountType> BookAccountTypeEdition{"EDITION"};

}  // namespace calmora::graph
