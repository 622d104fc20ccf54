#pragma once

// How a snapshot holds each record of a host trace: its keys, their kinds and meanings, and the
// names of its enumerations (record_fields.hpp reads, writes and documents them).

#include "platform/device.hpp"
#include "platform/snapshot/record_fields.hpp"

namespace tarnwick::snapshot_records {

const Description<Account>& accountRecord();
const Description<AccessRule>& accessRuleRecord();
const Description<AccessConfiguration>& accessRecord();

// The names the snapshot gives the values of each enumeration.
Names<Account::Password> passwordNames();

}  // namespace tarnwick::snapshot_records
