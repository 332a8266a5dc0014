// Filled in at build time from web/package.json.
declare const __APP_VERSION__: string;

declare module '*.css';
