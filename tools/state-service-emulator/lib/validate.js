'use strict';
// The service's own checks of the action inputs it receives. Each check returns
// null when the input is acceptable, otherwise the text of the error that the
// service answers with; field errors are collected and printed in the
// service's collection form ("name: message; other: message.").

const net = require('node:net');
const { timeMs, formatTime, ZERO_TIME } = require('./time');

function isBlank(v) {
  if (v === null || v === undefined || v === false || v === 0) return true;
  if (typeof v === 'string') return v.length === 0 || v === ZERO_TIME;
  if (Array.isArray(v)) return v.length === 0;
  if (typeof v === 'object') return Object.keys(v).length === 0;
  return false;
}

// A collection is a plain object from key to message (a string) or to a
// nested collection.
function collectionText(errors) {
  const keys = Object.keys(errors).sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  const parts = keys.map((k) => {
    const e = errors[k];
    return typeof e === 'string' ? `${k}: ${e}` : `${k}: (${collectionText(e)})`;
  });
  return `${parts.join('; ')}.`;
}

// --- Rules: each takes a value and returns null or a message / collection ---

const required = (v) => (isBlank(v) ? 'cannot be blank' : null);
const absentOrNotBlank = (v) => (v !== null && v !== undefined && isBlank(v) ? 'cannot be blank' : null);

function lengthChars(min, max) {
  return (v) => {
    if (isBlank(v)) return null;
    const n = [...v].length;
    return n < min || n > max ? `the length must be between ${min} and ${max}` : null;
  };
}

function lengthBytes(min, max) {
  return (v) => {
    if (isBlank(v)) return null;
    const n = Buffer.byteLength(v, 'utf8');
    return n < min || n > max ? `the length must be between ${min} and ${max}` : null;
  };
}

const atLeast = (x) => (v) => (isBlank(v) || v >= x ? null : `must be no less than ${x}`);
const atMost = (x) => (v) => (isBlank(v) || v <= x ? null : `must be no greater than ${x}`);

const EMAIL = /^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)+$/;
const email = (v) => (isBlank(v) || (v.length <= 254 && EMAIL.test(v)) ? null : 'must be a valid email address');

const ZERO_ID = '00000000-0000-0000-0000-000000000000';
const isSet = (v) => (typeof v === 'string' && v !== ZERO_ID ? null : 'value (ObjectID) is not set');

function isValidCIDR(v) {
  const text = typeof v === 'string' ? v : '';
  const bad = `invalid CIDR address: ${text}`;
  const slash = text.indexOf('/');
  if (slash < 0) return bad;
  const addr = text.slice(0, slash);
  const mask = text.slice(slash + 1);
  const family = net.isIP(addr);
  if (family === 0 || addr.includes('%')) return bad;
  if (!/^\d{1,8}$/.test(mask)) return bad;
  return Number(mask) > (family === 4 ? 32 : 128) ? bad : null;
}

function each(...rules) {
  return (list) => {
    if (!Array.isArray(list)) return null;
    const errors = {};
    list.forEach((item, i) => {
      if (item === null || item === undefined) return;
      for (const rule of rules) {
        const e = rule(item);
        if (e) {
          errors[String(i)] = e;
          break;
        }
      }
    });
    return Object.keys(errors).length ? errors : null;
  };
}

const isEvenOrNil = (v) => (v === null || v === undefined || v % 2 === 0 ? null : 'must be even number');

// fields: list of [key, value, ...rules]; the first failing rule of a field
// decides that field. Returns the collection text or null.
function validateFields(fields) {
  const errors = {};
  for (const [key, value, ...rules] of fields) {
    for (const rule of rules) {
      const e = rule(value);
      if (e) {
        errors[key] = e;
        break;
      }
    }
  }
  return Object.keys(errors).length ? collectionText(errors) : null;
}

// --- Sizes -------------------------------------------------------------------

function validateMilliUnit(m) {
  if (m % 2 !== 0) return `milliUnit must be even number, is (${m})`;
  if (m > 1000) {
    if (m > 64000) return `milliUnit (${m}) is too large, maximum is 64000`;
    if (m % 1000 !== 0) return `milliUnit (${m}) must be a multiple of thousand`;
    return null;
  }
  if (m === 250 || m === 500 || m === 1000) return null;
  return `unsupported small milliUnit (${m}), supported small milliUnits: 250, 500, 1000`;
}

// --- Inputs ------------------------------------------------------------------

// Times arrive normalised by the Time scalar; nowMs is taken once per check.
function notBefore(nowMs) {
  return (v) => {
    if (isBlank(v)) return null;
    return timeMs(v) >= nowMs ? null : `must be no less than ${formatTime(nowMs)}`;
  };
}

function clusterActionCreate(a, nowMs) {
  return validateFields([
    ['cellID', a.cellID, required],
    ['name', a.name, required, lengthChars(1, 255)],
    ['profile', a.profile, required],
    ['expiresAt', a.expiresAt, notBefore(nowMs)],
    ['firewallRanges', a.firewallRanges, each(isValidCIDR)],
    ['adminHashedPassword', a.adminHashedPassword, required],
    ['units', a.units, atLeast(1), atMost(64)],
  ]);
}

function clusterActionScale(a) {
  const hasUnits = a.units !== null && a.units !== undefined;
  const hasMilli = a.milliUnits !== null && a.milliUnits !== undefined;
  if (!hasUnits && !hasMilli) return 'should specify at least one of Units or MilliUnits';
  if (hasUnits && hasMilli) return 'cannot specify both Units and MilliUnits';
  if (hasMilli) {
    const e = validateMilliUnit(a.milliUnits);
    if (e) return e;
  }
  const fields = [['clusterID', a.clusterID, required]];
  if (hasUnits) fields.push(['units', a.units, required, atLeast(1), atMost(64), isEvenOrNil]);
  return validateFields(fields);
}

function organizationActionCreate(a) {
  if (a.plan && a.plan !== 'CloudFreeV1' && a.plan !== 'CloudTrialV1') {
    return `expected Plan field to be CloudFreeV1 or CloudTrialV1, got (${a.plan}) `;
  }
  return validateFields([['Contact email', a.contactEmail, absentOrNotBlank, email]]);
}

function organizationDetailsUpdate(a) {
  return validateFields([
    ['Organization ID', a.orgID, isSet],
    ['Contact email', a.contactEmail, absentOrNotBlank, email],
    ['Name', a.name, absentOrNotBlank, lengthBytes(1, 50)],
  ]);
}

function subscriptionUpgrade(a) {
  const e = validateFields([['revopsAccountID', a.revopsAccountID, required]]);
  if (e) return e;
  if (a.plan !== 'CloudStandardV1') {
    return `Subscription plan upgrade (from ${a.previousPlan} to ${a.plan}) is not supported`;
  }
  if (a.previousPlan === 'CloudTrialV1') return validateFields([['projectID', a.projectID, isSet]]);
  return `Expected CloudTrialV1, got (${a.previousPlan})`;
}

function projectEditionUpdate(a) {
  return validateFields([
    ['projectID', a.projectID, isSet],
    ['Edition', a.Edition, required],
  ]);
}

const clusterOnly = (a) => validateFields([['clusterID', a.clusterID, isSet]]);

function clusterActionPassword(a) {
  return validateFields([
    ['clusterID', a.clusterID, isSet],
    ['adminHashedPassword', a.adminHashedPassword, required],
  ]);
}

function clusterActionMetadata(a) {
  return validateFields([
    ['clusterID', a.clusterID, isSet],
    ['name', a.name, required, lengthChars(1, 255)],
    ['profile', a.profile, required],
  ]);
}

function clusterActionExpiration(a, nowMs) {
  return validateFields([
    ['clusterID', a.clusterID, isSet],
    ['expiresAt', a.expiresAt, notBefore(nowMs)],
  ]);
}

function clusterActionFirewall(a) {
  return validateFields([
    ['clusterID', a.clusterID, isSet],
    ['firewallRanges', a.firewallRanges, each(isValidCIDR)],
  ]);
}

function clusterActionDeleteCert(a) {
  return validateFields([
    ['clusterID', a.clusterID, isSet],
    ['name', a.name, required],
  ]);
}

function invitationActionCreate(a) {
  return validateFields([
    ['orgID', a.orgID, isSet],
    ['email', a.email, required, email],
  ]);
}

function organizationActionRemoveUser(a) {
  return validateFields([
    ['orgID', a.orgID, isSet],
    ['userID', a.userID, isSet],
  ]);
}

module.exports = {
  collectionText,
  isValidCIDR,
  validateMilliUnit,
  clusterActionCreate,
  clusterActionScale,
  clusterActionTerminate: clusterOnly,
  clusterIDIsSet: clusterOnly,
  clusterActionPassword,
  clusterActionMetadata,
  clusterActionExpiration,
  clusterActionFirewall,
  clusterActionDeleteCert,
  invitationActionCreate,
  organizationActionCreate,
  organizationActionRemoveUser,
  organizationDetailsUpdate,
  subscriptionUpgrade,
  projectEditionUpdate,
};
