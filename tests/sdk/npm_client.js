// The npm client "openrgb-sdk" against quillmark-cli --virtual sdk-server: version negotiation,
// the controllers of the virtual peripherals, a mode set by name (its settings block in the
// report trace) and colours streamed after setCustomMode (the 0x12 frames in the report trace).
// Usage: node npm_client.js MODULES_DIR PORT TRACE_FILE
"use strict";
const fs = require("fs");
const path = require("path");
const { Client } = require(path.resolve(process.argv[2], "openrgb-sdk"));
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

// The reports the host sent, read from the trace as it grows (it gets long: every frame of
// every peripheral is in it).
const trace = { offset: 0, rest: "", reports: [] };
function readTrace() {
    if (!fs.existsSync(traceFile))
        return;
    const fd = fs.openSync(traceFile, "r");
    const size = fs.fstatSync(fd).size;
    if (size > trace.offset) {
        const bytes = Buffer.alloc(size - trace.offset);
        fs.readSync(fd, bytes, 0, bytes.length, trace.offset);
        trace.offset = size;
        const lines = (trace.rest + bytes.toString("utf8")).split("\n");
        trace.rest = lines.pop();
        for (const line of lines)
            if (line.startsWith("> "))
                trace.reports.push(line.slice(2).trim().split(/\s+/).map(h => parseInt(h, 16)));
    }
    fs.closeSync(fd);
}

// Resolves with what seen(report) gives for the first sent report from index `from` on for
// which it gives something, re-reading whenever the trace file changes.
function whenTraced(from, seen, what, ms = 10000) {
    return new Promise((resolve, reject) => {
        let next = from;
        let done = false;
        let queued = false;
        const finish = (ok, value) => {
            if (done)
                return;
            done = true;
            watcher.close();
            clearTimeout(timer);
            ok ? resolve(value) : reject(new Error("not seen in the report trace: " + what));
        };
        const recheck = () => {
            queued = false;
            readTrace();
            for (; next < trace.reports.length && !done; ++next) {
                const found = seen(trace.reports[next]);
                if (found)
                    finish(true, found);
            }
        };
        const watcher = fs.watch(traceFile, () => {
            if (!queued) {
                queued = true;
                setImmediate(recheck);
            }
        });
        const timer = setTimeout(() => finish(false), ms);
        recheck();
    });
}

// The keyboard's 0x12 frames from their 56-byte chunks (the mouse's and the mousepad's frames
// go in chunks of 24 and never at a multiple of 56 beyond 0): calls done with each whole frame.
function keyboardFrames(length, done) {
    let frame = null;
    return report => {
        if (report[kCommand] !== 0x12)
            return undefined;
        const offset = report[kOffsetLow] | (report[kOffsetHigh] << 8);
        const data = report.slice(kData, kData + report[kLength]);
        if (offset === 0 && data.length === Math.min(56, length))
            frame = [];
        else if (frame === null || offset !== frame.length)
            return undefined;
        frame.push(...data);
        if (frame.length < length)
            return undefined;
        const whole = frame;
        frame = null;
        return done(whole);
    };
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
    readTrace();
    const writesBefore = trace.reports.length;
    await within(client.updateMode(keyboard.deviceId, "Static"), "updateMode");
    await whenTraced(writesBefore, r =>
        r[kCommand] === 0x06 && ((r[kOffsetLow] | (r[kOffsetHigh] << 8)) % 64) === 0 &&
        r[kData + 1] === staticMode.value, "the settings block with mode " + staticMode.value);
    const after = await within(client.getControllerData(keyboard.deviceId), "controller data");
    check(after.modes[after.activeMode].name === "Static", "the active mode is not Static");

    // Custom mode, then one colour per LED: frames carry each colour at its LED.
    client.setCustomMode(keyboard.deviceId);
    const colours = [];
    for (let i = 0; i < leds; ++i)
        colours.push({ red: (i * 37) % 256, green: 255 - (i % 200), blue: (i * 11 + 5) % 256 });
    const weighted = c => (c * 255) >> 8;
    const want = colours.flatMap(c => [weighted(c.red), weighted(c.green), weighted(c.blue)]);
    readTrace();
    const framesBefore = trace.reports.length;
    client.updateLeds(keyboard.deviceId, colours);
    const frame = await whenTraced(framesBefore, keyboardFrames(want.length, f =>
        want.every((v, i) => f[i] === v) ? f : undefined),
        "a frame of " + leds + " LEDs carrying the colours");
    check(frame.length === 3 * leds, "frame length");
    const streamed = await within(client.getControllerData(keyboard.deviceId), "controller data");
    check(streamed.modes[streamed.activeMode].name === "Direct", "the active mode is not Direct");

    client.disconnect();
    console.log("npm openrgb-sdk: version " + client.protocolVersion + ", " + devices.length +
                " controllers, keyboard " + leds + " LEDs, mode and frames seen");
}

main().then(() => process.exit(0), error => fail(error.message));
