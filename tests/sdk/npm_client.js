// The npm client "openrgb-sdk" against quillmark-cli --virtual sdk-server: version negotiation,
// the controllers of the virtual peripherals, a mode set by name (its settings block in the
// report trace) and colours streamed after setCustomMode (the 0x12 frames in the report trace).
// Usage: node npm_client.js MODULES_DIR PORT TRACE_FILE
"use strict";
const fs = require("fs");
const path = require("path");
const { Client } = require(path.join(process.argv[2], "openrgb-sdk"));
const port = Number(process.argv[3]);
const traceFile = process.argv[4];

const kCommand = 3, kLength = 4, kOffsetLow = 5, kOffsetHigh = 6, kData = 8;

function fail(message) {
    console.error("FAIL: " + message);
    process.exit(1);
}
function check(condition, message) {
    if (!condition)
        fail(message);
}
// The client has no time-outs of its own once connected.
function within(promise, what, ms = 5000) {
    return Promise.race([promise, new Promise((_, reject) =>
        setTimeout(() => reject(new Error("no answer in time: " + what)), ms))]);
}

// The reports the host sent, as byte arrays.
function sentReports() {
    const text = fs.existsSync(traceFile) ? fs.readFileSync(traceFile, "utf8") : "";
    return text.split("\n").filter(line => line.startsWith("> "))
        .map(line => line.slice(2).trim().split(/\s+/).map(h => parseInt(h, 16)));
}

// Resolves once test(reports) holds, re-checking whenever the trace file changes.
function whenTraced(test, what, ms = 10000) {
    return new Promise((resolve, reject) => {
        let done = false;
        const finish = (ok, value) => {
            if (done)
                return;
            done = true;
            watcher.close();
            clearTimeout(timer);
            ok ? resolve(value) : reject(new Error("not seen in the report trace: " + what));
        };
        const recheck = () => {
            const found = test(sentReports());
            if (found)
                finish(true, found);
        };
        const watcher = fs.watch(traceFile, recheck);
        const timer = setTimeout(() => finish(false), ms);
        recheck();
    });
}

// The 0x12 frames, reassembled from their chunks (a frame starts at offset 0).
function frames(reports) {
    const out = [];
    for (const r of reports) {
        if (r[kCommand] !== 0x12)
            continue;
        const offset = r[kOffsetLow] | (r[kOffsetHigh] << 8);
        const data = r.slice(kData, kData + r[kLength]);
        if (offset === 0)
            out.push([]);
        if (out.length === 0)
            continue;
        const frame = out[out.length - 1];
        for (let i = 0; i < data.length; ++i)
            frame[offset + i] = data[i];
    }
    return out;
}

async function main() {
    const client = new Client("quillmark-npm-test", port, "127.0.0.1");
    await within(client.connect(2000), "connect");
    check(client.protocolVersion >= 1 && client.protocolVersion <= 5,
          "negotiated version " + client.protocolVersion);

    const devices = await within(client.getAllControllerData(), "controller data");
    const types = devices.map(d => d.type).sort();
    const expected = (process.env.QM_SDK_TYPES || "5,6,7,8").split(",").map(Number);
    check(JSON.stringify(types) === JSON.stringify(expected),
          "controller types " + JSON.stringify(types) + ", expected " + JSON.stringify(expected));
    for (const d of devices) {
        check(d.vendor === "Quillmark", d.name + ": vendor " + d.vendor);
        check(d.modes.length > 1, d.name + ": " + d.modes.length + " modes");
        check(d.modes.some(m => m.name === "Direct"), d.name + ": no Direct mode");
        check(d.leds.length === d.colors.length, d.name + ": LEDs and colours differ");
        check(d.zones.reduce((n, z) => n + z.ledsCount, 0) === d.leds.length,
              d.name + ": zones do not add up to the LEDs");
    }

    const keyboard = devices.find(d => d.type === 5);
    check(keyboard, "no keyboard");
    check(keyboard.zones.length === 1 && keyboard.zones[0].type === 2,
          "the keyboard is not one matrix zone");
    const zone = keyboard.zones[0];
    const leds = zone.ledsCount;
    check(leds > 0, "the keyboard's zone has no LED");
    const inMatrix = new Set(zone.matrix.keys.flat().filter(v => v !== undefined));
    check(inMatrix.size > 0 && [...inMatrix].every(v => v < leds), "matrix cells beyond the zone");
    check(keyboard.leds.every(l => l.name.length > 0), "an LED without a name");

    // A mode by name: the settings block goes to the keyboard with the mode's device code.
    const staticMode = keyboard.modes.find(m => m.name === "Static");
    check(staticMode, "the keyboard has no Static mode");
    const writesBefore = sentReports().length;
    await within(client.updateMode(keyboard.deviceId, "Static"), "updateMode");
    await whenTraced(reports => reports.slice(writesBefore).find(r =>
        r[kCommand] === 0x06 && ((r[kOffsetLow] | (r[kOffsetHigh] << 8)) % 64) === 0 &&
        r[kData + 1] === staticMode.value), "the settings block with mode " + staticMode.value);
    const after = await within(client.getControllerData(keyboard.deviceId), "controller data");
    check(after.modes[after.activeMode].name === "Static", "the active mode is not Static");

    // Custom mode, then one colour per LED: frames carry each colour at its LED.
    client.setCustomMode(keyboard.deviceId);
    const colours = [];
    for (let i = 0; i < leds; ++i)
        colours.push({ red: (i * 37) % 256, green: 255 - (i % 200), blue: (i * 11 + 5) % 256 });
    const weighted = c => (c * 255) >> 8;
    const want = colours.flatMap(c => [weighted(c.red), weighted(c.green), weighted(c.blue)]);
    client.updateLeds(keyboard.deviceId, colours);
    const frame = await whenTraced(reports => frames(reports).find(f =>
        f.length === want.length && want.every((v, i) => f[i] === v)),
        "a frame of " + leds + " LEDs carrying the colours");
    check(frame.length === 3 * leds, "frame length");
    const streamed = await within(client.getControllerData(keyboard.deviceId), "controller data");
    check(streamed.modes[streamed.activeMode].name === "Direct", "the active mode is not Direct");

    client.disconnect();
    console.log("npm openrgb-sdk: version " + client.protocolVersion + ", " + devices.length +
                " controllers, keyboard " + leds + " LEDs, mode and frames seen");
}

main().then(() => process.exit(0), error => fail(error.message));
